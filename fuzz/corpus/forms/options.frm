VERSION 5.00
Begin VB.Form frmOptions 
   Caption         =   "Options"
   ClientHeight    =   3000
   ClientWidth     =   4500
   Begin VB.CheckBox chkAutoSave 
      Caption         =   "Save &automatically"
      Height          =   255
      Left            =   240
      TabIndex        =   0
      ToolTipText     =   "Saves every few minutes"
      Top             =   240
      Width           =   3000
   End
   Begin VB.OptionButton optUnits 
      Caption         =   "Metric"
      Height          =   255
      Index           =   0
      Left            =   240
      TabIndex        =   1
      Top             =   720
      Width           =   1500
   End
   Begin VB.OptionButton optUnits 
      Caption         =   "Imperial"
      Height          =   255
      Index           =   1
      Left            =   1920
      TabIndex        =   2
      Top             =   720
      Width           =   1500
   End
End
Attribute VB_Name = "frmOptions"
