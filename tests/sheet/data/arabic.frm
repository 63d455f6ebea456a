VERSION 5.00
Begin VB.Form frmArabic 
   Caption         =   "‰«›–… «·»Ì«‰«  «·—∆Ì”Ì…"
   Begin VB.Label lbl0 
      Caption         =   "«”„ «·„” Œœ„"
      ToolTipText     =   "√œŒ· «”„ «·„” Œœ„ Â‰«"
   End
   Begin VB.Label lbl1 
      Caption         =   "ﬂ·„… «·„—Ê—"
      ToolTipText     =   "√œŒ· ﬂ·„… «·„—Ê— «·Œ«’… »ﬂ"
   End
   Begin VB.Label lbl2 
      Caption         =   "Õ›Ÿ «· €ÌÌ—« "
      ToolTipText     =   "«Õ›Ÿ Ã„Ì⁄ «· €ÌÌ—«  ›Ì «·„·›"
   End
End
Attribute VB_Name = "frmArabic"
