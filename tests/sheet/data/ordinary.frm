VERSION 5.00
Object = "{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0"; "MSCOMCTL.OCX"
Begin VB.Form frmMain 
   Caption         =   "Main Window"
   ClientHeight    =   3195
   BeginProperty Font 
      Name            =   "MS Sans Serif"
      Size            =   8.25
   EndProperty
   Begin VB.CommandButton cmdOk 
      Caption         =   "&OK"
      Height          =   375
      Index           =   0
      ToolTipText     =   "Accept the ""changes"""
   End
   Begin VB.CommandButton cmdOk 
      Caption         =   "Cancel"
      Index           =   1
   End
   Begin VB.Label lblNote 
      Caption         =   ""
      BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851} 
         Name            =   "Tahoma"
      EndProperty
   End
End
Attribute VB_Name = "frmMain"
Attribute VB_GlobalNameSpace = False
