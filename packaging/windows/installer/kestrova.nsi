; The per-user installer of the Kestrova client (no administrator rights).
;   makensis -DSTAGE_DIR=<staged installation> -DOUT_FILE=<setup.exe> -DVERSION=<x.y.z> kestrova.nsi
; STAGE_DIR holds the installation as stage_installation.sh lays it out: the programs at the top,
; their runtime below _internal\. The uninstaller is unins000.exe and the installer also writes
; unins000.dat: these are the markers by which start-up knows a formal installation. The
; merchant's data (%APPDATA%\Kestrova\ClientData) is never touched by either.
; The programs are 64-bit: so is the installer (it also runs under a 64-bit-only Wine).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef STAGE_DIR
  !error "STAGE_DIR must name the staged installation"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "KestrovaSetup.exe"
!endif
!ifndef VERSION
  !define VERSION "0.0.0"
!endif

!define PRODUCT_NAME "Kestrova客户端"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KestrovaClient"

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\Kestrova"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE_DIR}\*.*"
  WriteUninstaller "$INSTDIR\unins000.exe"
  FileOpen $0 "$INSTDIR\unins000.dat" w
  FileWrite $0 "Kestrova client ${VERSION}$\r$\n"
  FileClose $0

  CreateDirectory "$SMPROGRAMS\${PRODUCT_NAME}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT_NAME}\${PRODUCT_NAME}.lnk" "$INSTDIR\kestrova-client.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT_NAME}\卸载${PRODUCT_NAME}.lnk" "$INSTDIR\unins000.exe"
  CreateShortCut "$DESKTOP\${PRODUCT_NAME}.lnk" "$INSTDIR\kestrova-client.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\unins000.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\unins000.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes the program files (with the update backups beside them), the shortcuts and the
; uninstall entry; the data directory lives elsewhere and stays.
Section "Uninstall"
  SetShellVarContext current
  Delete "$DESKTOP\${PRODUCT_NAME}.lnk"
  RMDir /r "$SMPROGRAMS\${PRODUCT_NAME}"
  RMDir /r "$INSTDIR\_internal"
  RMDir /r "$INSTDIR\_update_backups"
  Delete "$INSTDIR\kestrova-client.exe"
  Delete "$INSTDIR\KestrovaUpdater.exe"
  Delete "$INSTDIR\KestrovaUpdaterCli.exe"
  Delete "$INSTDIR\unins000.dat"
  Delete "$INSTDIR\unins000.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
