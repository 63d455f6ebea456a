Begin VB.Form frmLf
   Begin VB.Label lbl
      Caption = "x"
      MaxCols = 2
      Text(2) = "t"
   End
End
Attribute VB_Name = "frmLf"
