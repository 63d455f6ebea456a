VERSION 5.00
Begin VB.Form frmChinese 
   Caption         =   "客户资料管理"
   Begin VB.Label lbl0 
      Caption         =   "用户名称"
      ToolTipText     =   "请输入用户名称"
   End
   Begin VB.Label lbl1 
      Caption         =   "登录密码"
      ToolTipText     =   "请输入您的登录密码"
   End
   Begin VB.Label lbl2 
      Caption         =   "保存所有修改"
      ToolTipText     =   "把所有修改保存到文件"
   End
End
Attribute VB_Name = "frmChinese"
