NSTssTXT

VarCHRBanks=1
VarNameW=32
VarNameH=32
VarPalBank=2
PixarooSpritePalSet=3
PixarooPaletteSets=3


Palette=0f[4]11[4]0f[4]12[4]0f[4]13[4]0f0616260f[c]

CHRMain=00[1000]

NameTable=05[400]

AttrTable=ff[40]

MetaSprites=ff[10000]
