; The Windows installer: veld.exe, veld-tool.exe and LEIA-ME.txt into
; Program Files\Veld, a Start-menu shortcut, and an entry in "Apps & features"
; whose uninstaller removes exactly what was installed (a bin\mpv.exe the user
; put beside veld.exe stays, and with it the folder). The user's data folder is
; never touched. scripts/package_windows.sh builds it with makensis, passing
; VERSION, STAGE (the folder holding the three files), ICON and OUTFILE.
; A 64-bit installer, as the programs are: it runs only where they do.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veld"
!define UNINSTALLER "desinstalar.exe"

Name "Veld"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Veld"
RequestExecutionLevel admin
BrandingText "Veld ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "Veld"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do Veld"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Veld"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LEIA-ME.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Ler o LEIA-ME (onde colocar o mpv.exe)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; For every user: the shortcut goes to the common Start menu.
Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${STAGE}/veld.exe"
  File "${STAGE}/veld-tool.exe"
  File "${STAGE}/LEIA-ME.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\Veld.lnk" "$INSTDIR\veld.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Veld"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Veld"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\veld.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\veld.exe"
  Delete "$INSTDIR\veld-tool.exe"
  Delete "$INSTDIR\LEIA-ME.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Veld.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
