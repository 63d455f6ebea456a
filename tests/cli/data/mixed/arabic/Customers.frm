VERSION 5.00
Begin VB.Form frmCustomers 
   Caption         =   "»Ì«‰«  «·⁄„·«¡"
   BeginProperty Font 
      Name            =   "Tahoma"
      Size            =   9
      Charset         =   178
   EndProperty
   Begin VB.Label lblName 
      Caption         =   "«”„ «·⁄„Ì·"
      ToolTipText     =   "√œŒ· «·«”„ ﬂ«„·«"
   End
   Begin MSComctlLib.ListView lvwOrders 
      NumberColumns   =   2
      ColHeading(1)   =   "—ﬁ„ «·ÿ·»"
      ColHeading(2)   =   "«· «—ÌŒ"
   End
   Begin VB.CommandButton cmdSave 
      Caption         =   "Õ›Ÿ"
      Index           =   1
   End
End
Attribute VB_Name = "frmCustomers"
