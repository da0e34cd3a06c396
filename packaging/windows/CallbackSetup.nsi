; The Windows setup: a per-user install of the portable folder, with a
; Start-menu folder and an entry in Apps & features. scripts/package-setup.sh
; runs makensis on it and passes:
;   VERSION          the project version (1.2.3)
;   STAGE            the folder the portable zip is made from
;   UNINSTALL_LIST   an include deleting exactly STAGE's files and folders
;   INSTALLED_KB     the installed size, for Apps & features
;   ICON             the window's icon file
;   SIGN             a command run on each finished exe (no-op without a certificate)
;   OUTFILE          where the setup goes

!pragma warning error all

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APP_NAME "回调地址设置工具"
!define SITE_NAME "回调地址批量设置工具"
!define PUBLISHER "CallbackSetup"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\CallbackSetup"
!define UNINSTALLER "uninstall.exe"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
BrandingText "${APP_NAME} ${VERSION}"
; Under the user's own programs folder, where config.ini beside the exe can be
; written; an earlier install's folder wins, so an update lands on it.
InstallDir "$LOCALAPPDATA\Programs\CallbackSetup"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${APP_NAME} ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
; The project states no copyright holder, so the setup names none.
!pragma warning disable 9100

!finalize '${SIGN} "%1"' = 0
!uninstfinalize '${SIGN} "%1"' = 0

!include "MUI2.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\CallbackSetup.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Program"
  SectionIn RO
  ; An earlier version's own uninstaller removes its program files first, in
  ; place (_?= keeps it from copying itself away, so ExecWait really waits):
  ; files that version shipped and this one does not go too. config.ini and
  ; reports\ are not among them.
  IfFileExists "$INSTDIR\${UNINSTALLER}" 0 fresh
    ExecWait '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
    Delete "$INSTDIR\${UNINSTALLER}"
  fresh:

  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The shortcuts start in the install folder, where config.ini is found.
  CreateDirectory "$SMPROGRAMS\${APP_NAME}"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}\${APP_NAME}.lnk" "$INSTDIR\CallbackSetup.exe"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}\${SITE_NAME}.lnk" "$INSTDIR\CallbackSetupSite.exe" \
    "" "$INSTDIR\CallbackSetup.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\CallbackSetup.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${INSTALLED_KB}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put down and nothing else: config.ini and
; reports\ are the user's, and keep the folder when they exist.
Section "Uninstall"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APP_NAME}\${APP_NAME}.lnk"
  Delete "$SMPROGRAMS\${APP_NAME}\${SITE_NAME}.lnk"
  RMDir "$SMPROGRAMS\${APP_NAME}"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
