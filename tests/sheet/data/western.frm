VERSION 5.00
Begin VB.Form frmWestern 
   Caption         =   "Größe und Gewicht"
   Begin VB.Label lbl0 
      Caption         =   "Café crème"
      ToolTipText     =   "Prüfen Sie die Größe"
   End
   Begin VB.Label lbl1 
      Caption         =   "Œuvre – 5 €"
      ToolTipText     =   "Très élégant « déjà »"
   End
   Begin VB.Label lbl2 
      Caption         =   "Señor Núñez"
      ToolTipText     =   "Ça coûte cher"
   End
End
Attribute VB_Name = "frmWestern"
