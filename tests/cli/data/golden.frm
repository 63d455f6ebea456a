VERSION 5.00
Begin VB.Form frmGolden 
   Caption         =   "Golden été"
   BeginProperty Font 
      Name            =   "Tahoma"
      Charset         =   0
   EndProperty
   Begin VB.CommandButton cmdSave 
      Caption         =   "&Save"
      Index           =   0
      ToolTipText     =   "Writes the ""order"" and every line of it to the file chosen in the box above, which is long enough to wrap"
   End
   Begin KvLib.KvComboBox cboKind 
      Text(0)         =   "First"
      Text(1)         =   "Second"
   End
   Begin VB.Frame fraBox 
      Caption         =   "Box"
      Begin VB.Label lblEmpty 
         Caption         =   ""
      End
   End
End
Attribute VB_Name = "frmGolden"
