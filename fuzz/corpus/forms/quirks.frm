Begin VB.Form frmList
   Begin MSComctlLib.ListView lvw
      NumberColumns   =   3
      ColHeading(1)   =   "One"
      ListItems.Text(3)   =   "Three"
      BeginProperty Font {0}
      EndProperty
   End
   Begin VB.TextBox txt
      ToolTipText     =   "Go to the end of the list"
      Caption         =   "Click to begin now"
      Index           =   7
   End
End
Attribute VB_Name = "frmList"
