; The Windows setup: a per-user install of the portable folder, with a
; Start-menu folder and an entry in Apps & features. scripts/package-setup.sh
; runs makensis on it and passes:
;   VERSION          the project version (1.2.3)
;   STAGE            the folder the portable zip is made from
;   UNINSTALL_LIST   an include deleting exactly STAGE's files and folders
;   INSTALLED_KB     the installed size, for Apps & features
;   ICON             the window's icon file
;   SIGN             a command run on each finished exe (no-op without a certificate)
;   GUIDE            the guide's file name in STAGE
;   OUTFILE          where the setup goes

!pragma warning error all

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APP_NAME "回调地址设置工具"
!define SITE_NAME "回调地址批量设置工具"
!define PUBLISHER "回调地址设置工具"
!define GUIDE_NAME "使用指南"
; The name each running program of the tool holds a mark under.
!define RUNNING_MARK "CallbackSetup.Running"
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
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\CallbackSetup.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动${APP_NAME}（逐台设置）"
; The finish page's second box starts the batch window instead of a readme.
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_TEXT "启动${SITE_NAME}（整栋楼批量设置）"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION StartSiteWindow
!define MUI_UNCONFIRMPAGE_TEXT_TOP "将卸载${APP_NAME}的程序文件。$\r$\n设置文件 config.ini、报告文件夹 reports 和您保存的终端列表会保留，重新安装后可以继续使用；如果要一并删除 config.ini 和 reports，请在下一页勾选。"
!define MUI_COMPONENTSPAGE_TEXT_TOP "默认只删除程序文件。勾选下面一项，会同时删除安装文件夹里的 config.ini（含保存的密码）和 reports 文件夹。其他位置保存的终端列表不会被删除。"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

; Files of a running program cannot be replaced or removed: until none of
; the three runs, ask to close them; a silent run ends with exit code 2 and a
; line on the console it was started from.
!macro WaitUntilClosed un
Function ${un}WaitUntilClosed
  check:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p .r0'
    IntPtrCmp $0 0 closed
    System::Call 'kernel32::CloseHandle(p r0)'
    IfSilent silent
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${APP_NAME}正在运行（主窗口、批量窗口或命令行工具）。$\r$\n请先关闭它们，再点“重试”；点“取消”退出。" \
      IDRETRY check
    Quit
  silent:
    System::Call 'kernel32::AttachConsole(i -1) i .r1'
    System::Call 'kernel32::GetStdHandle(i -11) p .r2'
    StrCpy $3 "${APP_NAME} is running: close CallbackSetup, CallbackSetupSite and callbacksetup-cli, then run this again.$\r$\n"
    StrLen $4 $3
    System::Call 'kernel32::WriteConsoleW(p r2, w r3, i r4, *i .r5, p 0)'
    SetErrorLevel 2
    Quit
  closed:
FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

Function .onInit
  SetShellVarContext current
  Call WaitUntilClosed
FunctionEnd


Function StartSiteWindow
  Exec '"$INSTDIR\CallbackSetupSite.exe"'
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
  CreateShortcut "$SMPROGRAMS\${APP_NAME}\${SITE_NAME}.lnk" "$INSTDIR\CallbackSetupSite.exe"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}\${GUIDE_NAME}.lnk" "$INSTDIR\${GUIDE}"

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
; reports\ are the user's, and keep the folder when they exist, unless the
; box of the section below was ticked.
Section "un.程序文件" UninstallProgram
  SectionIn RO
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APP_NAME}\${APP_NAME}.lnk"
  Delete "$SMPROGRAMS\${APP_NAME}\${SITE_NAME}.lnk"
  Delete "$SMPROGRAMS\${APP_NAME}\${GUIDE_NAME}.lnk"
  RMDir "$SMPROGRAMS\${APP_NAME}"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Off unless ticked; /S alone never deletes them.
Section /o "un.同时删除 config.ini 和 reports 文件夹" UninstallUserFiles
  Delete "$INSTDIR\config.ini"
  RMDir /r "$INSTDIR\reports"
  RMDir "$INSTDIR"
SectionEnd

; After the sections: it names one of them.
; /PURGE ticks the box that deletes config.ini and reports\ (for /S).
Function un.onInit
  SetShellVarContext current
  Call un.WaitUntilClosed
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/PURGE" $R1
  IfErrors +2
    SectionSetFlags ${UninstallUserFiles} ${SF_SELECTED}
FunctionEnd
