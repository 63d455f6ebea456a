VERSION 5.00
Begin VB.Form frmOrders 
   Caption         =   "订单管理"
   BeginProperty Font 
      Name            =   "宋体"
      Size            =   9
      Charset         =   134
   EndProperty
   Begin VB.TextBox txtCustomer 
      ToolTipText     =   "请输入客户名称"
   End
   Begin VB.CommandButton cmdPrint 
      Caption         =   "打印报表"
   End
End
Attribute VB_Name = "frmOrders"
