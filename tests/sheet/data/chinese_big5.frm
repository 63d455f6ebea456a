VERSION 5.00
Begin VB.Form frmTraditional 
   Caption         =   "客戶資料管理"
   Begin VB.Label lbl0 
      Caption         =   "使用者名稱"
      ToolTipText     =   "請輸入使用者名稱"
   End
   Begin VB.Label lbl1 
      Caption         =   "登入密碼"
      ToolTipText     =   "請輸入您的登入密碼"
   End
   Begin VB.Label lbl2 
      Caption         =   "儲存所有變更"
      ToolTipText     =   "把所有變更儲存到檔案"
   End
End
Attribute VB_Name = "frmTraditional"
