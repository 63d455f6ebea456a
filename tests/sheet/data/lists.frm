VERSION 5.00
Object = "{5E9E78A0-531B-11CF-91F6-C2863C385E30}#1.0#0"; "KVCTL.OCX"
Begin VB.Form frmLists 
   Caption         =   "Lists"
   Begin KvLib.KvComboBox cboColour 
      Height          =   315
      Text(0)         =   "Red"
      Text(1)         =   "Green"
      Text(2)         =   "Blue"
   End
   Begin VB.TextBox txtName 
      Text            =   "name"
      ToolTipText     =   "Your name"
   End
   Begin KvLib.KvListView lvwEmpty 
      Height          =   300
   End
   Begin VB.CheckBox chkAgree 
      Caption         =   "Agree"
   End
   Begin TabDlg.SSTab tabMain 
      TabCaption(0)   =   "General"
      TabCaption(1)   =   "Advanced"
      Begin VB.Frame fraGeneral 
         Caption         =   "Frame"
      End
   End
   Begin KvLib.KvListView lvwFiles 
      ColHeader(1)    =   "Name"
      ColHeader(2)    =   "Size"
      BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851} 
         Name            =   "Tahoma"
      EndProperty
   End
   Begin VB.Label lblStatus 
      Caption         =   "Ready"
   End
End
Attribute VB_Name = "frmLists"
