VERSION 5.00
Object = "{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0"; "MSCOMCTL.OCX"
Begin VB.Form frmMain 
   Caption         =   "Order Desk"
   ClientHeight    =   4200
   ClientLeft      =   60
   ClientTop       =   345
   ClientWidth     =   6900
   LinkTopic       =   "Form1"
   ScaleHeight     =   4200
   ScaleWidth      =   6900
   StartUpPosition =   3  'Windows Default
   Begin VB.Frame fraCustomer 
      Caption         =   "Customer"
      Height          =   1455
      Left            =   120
      TabIndex        =   0
      Top             =   120
      Width           =   6615
      Begin VB.TextBox txtName 
         Height          =   285
         Left            =   1200
         TabIndex        =   2
         ToolTipText     =   "The customer's full name"
         Top             =   360
         Width           =   3255
      End
      Begin VB.Label lblName 
         Caption         =   "&Name:"
         Height          =   255
         Left            =   120
         TabIndex        =   1
         Top             =   390
         Width           =   975
      End
   End
   Begin MSComctlLib.ListView lvwOrders 
      Height          =   1815
      Left            =   120
      TabIndex        =   3
      ToolTipText     =   "Open orders"
      Top             =   1680
      Width           =   6615
      _ExtentX        =   11668
      _ExtentY        =   3201
      View            =   3
      NumberColumns   =   3
      ColHeading(1)   =   "Order"
      ColHeading(2)   =   "Date"
      ColHeading(3)   =   "Amount"
      BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851} 
         Name            =   "Tahoma"
         Size            =   8.25
      EndProperty
   End
   Begin VB.CommandButton cmdAction 
      Caption         =   "&Save"
      Height          =   375
      Index           =   0
      Left            =   4440
      TabIndex        =   4
      ToolTipText     =   "Save the order"
      Top             =   3660
      Width           =   1095
   End
   Begin VB.CommandButton cmdAction 
      Caption         =   "&Close"
      Height          =   375
      Index           =   1
      Left            =   5640
      TabIndex        =   5
      Top             =   3660
      Width           =   1095
   End
End
Attribute VB_Name = "frmMain"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Option Explicit

Private Sub cmdAction_Click(Index As Integer)
    If Index = 1 Then Unload Me
End Sub
