VERSION 5.00
Begin VB.Form frmAbout 
   BorderStyle     =   3  'Fixed Dialog
   Caption         =   "About Order Desk"
   ClientHeight    =   2400
   ClientWidth     =   4800
   Begin VB.CommandButton cmdOK 
      Cancel          =   -1  'True
      Caption         =   "OK"
      Default         =   -1  'True
      Height          =   375
      Left            =   3600
      TabIndex        =   0
      Top             =   1920
      Width           =   1095
   End
   Begin VB.Label lblVersion 
      Caption         =   "Version 2.1 ""Harbour"""
      Height          =   255
      Left            =   120
      TabIndex        =   1
      Top             =   600
      Width           =   4575
   End
End
Attribute VB_Name = "frmAbout"
