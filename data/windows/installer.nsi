; The Windows setup program: a per-user install into the user's own program
; folder, so the program can replace its own files when it updates itself and
; no administrator rights are ever asked for.
;
; makensis -DVERSION=<x.y.z> -DSOURCE_DIR=<folder with the program files>
;          -DICON=<icon.ico> -DOUT_FILE=<setup.exe>
;          [-DSIGN_COMMAND=<command that signs the file named by its last argument>]
;
; Command line of the setup program: /S installs silently (no desktop
; shortcut unless /DESKTOPSHORTCUT is given too); /D=<folder> picks the folder.
; The uninstaller: /S removes the program silently and keeps the settings.

Unicode true
; The program is 64-bit only, and so is the setup program: it then sees the
; same registry and folders as the program (no 32-bit redirection).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | SOURCE_DIR | ICON | OUT_FILE
  !error "VERSION, SOURCE_DIR, ICON and OUT_FILE must be defined"
!endif

!define PRODUCT "Nuvra Parlora"
!define PUBLISHER "Nuvra"
!define IDENTIFIER "com.nuvra.parlora"
!define EXE "Nuvra_Parlora.exe"
!define LOADER "WebView2Loader.dll"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The main window's class and title: what the program's own second start looks for.
!define WINDOW_CLASS "NuvraWebWindow"
; The runtime's client id, under which its installer registers its version
; ("Detect if a WebView2 Runtime is already installed", WebView2 distribution docs).
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"

!ifdef SIGN_COMMAND
  ; Both finished files carry an Authenticode signature.
  !finalize '${SIGN_COMMAND} "%1"' = 0
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "FileFunc.nsh"
!include "Win\COM.nsh"
!include "Win\Propkey.nsh"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The running program is asked to end the way Windows' Restart Manager asks a
; windowed program: the end-session messages with ENDSESSION_CLOSEAPP. The
; program then releases the microphone and exits by itself; it is never
; killed. Leaves "" in $0 once it is gone, or "running".
!macro ASK_RUNNING_PROGRAM_TO_QUIT un
Function ${un}AskRunningProgramToQuit
  Push $1
  Push $2
  Push $3
  StrCpy $0 ""
  StrCpy $3 0
  ; Up to about 20 s: the program may be closing a sign-in dialog or a call.
  ${Do}
    FindWindow $1 "${WINDOW_CLASS}" "${PRODUCT}"
    ${If} $1 = 0
      ; No window; the executable may still be held by a program on its way out.
      ClearErrors
      ${If} ${FileExists} "$INSTDIR\${EXE}"
        FileOpen $2 "$INSTDIR\${EXE}" a
        ${IfNot} ${Errors}
          FileClose $2
          ${Break}
        ${EndIf}
      ${Else}
        ${Break}
      ${EndIf}
    ${ElseIf} $3 = 0
      DetailPrint "Asking the running ${PRODUCT} to quit"
      ; WM_QUERYENDSESSION, then WM_ENDSESSION(TRUE); ENDSESSION_CLOSEAPP = 1;
      ; SMTO_ABORTIFHUNG = 2.
      System::Call 'user32::SendMessageTimeoutW(p r1, i 0x11, p 0, p 1, i 2, i 5000, *p .r2)'
      System::Call 'user32::SendMessageTimeoutW(p r1, i 0x16, p 1, p 1, i 2, i 5000, *p .r2)'
    ${EndIf}
    IntOp $3 $3 + 1
    ${If} $3 > 100
      StrCpy $0 "running"
      ${Break}
    ${EndIf}
    Sleep 200
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro ASK_RUNNING_PROGRAM_TO_QUIT ""
!insertmacro ASK_RUNNING_PROGRAM_TO_QUIT "un."

; Retries while the user wants to; a silent run gives up with status 2.
!macro WAIT_FOR_RUNNING_PROGRAM un
Function ${un}WaitForRunningProgram
  ${Do}
    Call ${un}AskRunningProgramToQuit
    ${If} $0 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is still running. Quit it from its tray icon (right click, Quit), then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_RUNNING_PROGRAM ""
!insertmacro WAIT_FOR_RUNNING_PROGRAM "un."

; A shortcut that carries the program's AppUserModelID, so that pinned
; taskbar buttons and notifications group with the running program.
; Arguments on the stack: shortcut path.
Function CreateProgramShortcut
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r1 ""
  ${If} $1 P<> 0
    ${IShellLink::SetPath} $1 '("$INSTDIR\${EXE}")'
    ${IShellLink::SetWorkingDirectory} $1 '("$INSTDIR")'
    ${IShellLink::SetIconLocation} $1 '("$INSTDIR\${EXE}",0)'
    ${IShellLink::SetDescription} $1 '("${PRODUCT}")'
    ${IUnknown::QueryInterface} $1 '("${IID_IPropertyStore}",.r2)'
    ${If} $2 P<> 0
      System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r3'
      System::Call '*(&w64 "${IDENTIFIER}")p.r4'
      System::Call '*(&i2 ${VT_LPWSTR},&i6 0,p r4,&i8 0)p.r5'
      ${IPropertyStore::SetValue} $2 '(r3,r5).r6'
      ${If} $6 <> 0
        DetailPrint "The shortcut's application id could not be set (error $6)"
      ${EndIf}
      ${IPropertyStore::Commit} $2 ""
      System::Free $3
      System::Free $4
      System::Free $5
      ${IUnknown::Release} $2 ""
    ${EndIf}
    ${IUnknown::QueryInterface} $1 '("${IID_IPersistFile}",.r2)'
    ${If} $2 P<> 0
      ${IPersistFile::Save} $2 '("$0",1).r6'
      ${If} $6 <> 0
        DetailPrint "Could not write the shortcut $0 (error $6)"
      ${EndIf}
      ${IUnknown::Release} $2 ""
    ${EndIf}
    ${IUnknown::Release} $1 ""
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The runtime is installed per machine or per user; either registers a version.
Function WebView2RuntimeVersion
  SetRegView 64
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd


Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current
  Call WaitForRunningProgram

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${SOURCE_DIR}\${EXE}"
  File "${SOURCE_DIR}\${LOADER}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  Push "$SMPROGRAMS\${PRODUCT}.lnk"
  Call CreateProgramShortcut

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  Call WebView2RuntimeVersion
  ${If} $0 == ""
    DetailPrint "The Microsoft Edge WebView2 Runtime is not installed"
    MessageBox MB_YESNO|MB_ICONINFORMATION \
      "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nSetup cannot install it for you. Open its download page now?" \
      /SD IDNO IDNO no_runtime_page
    ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
    no_runtime_page:
  ${EndIf}
SectionEnd

Section "Desktop shortcut" SecDesktop
  SetShellVarContext current
  Push "$DESKTOP\${PRODUCT}.lnk"
  Call CreateProgramShortcut
SectionEnd

; After the sections: it names one of them.
Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOPSHORTCUT" $1
  ${If} ${Silent}
  ${AndIf} ${Errors}
    ; An administrator's silent deployment adds no desktop icon unless asked.
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.WaitForRunningProgram

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${LOADER}"
  ; What an interrupted self-update may have left: ours, never the user's.
  Delete "$INSTDIR\${EXE}.old"
  Delete "$INSTDIR\${LOADER}.old"
  RMDir /r "$INSTDIR\.update-staging"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: the folders may hold what the user or other programs put there.
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "Also remove your ${PRODUCT} settings and web profile (sign-in and site data)?$\r$\n$\r$\nKeep them if you may install ${PRODUCT} again." \
    /SD IDNO IDNO keep_user_data
  RMDir /r "$APPDATA\${IDENTIFIER}"
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  keep_user_data:
SectionEnd
