; Run by the uninstaller. Each user's keys and settings under %APPDATA% stay.
Delete "$INSTDIR\inst.ini"
ReadRegStr $0 HKCR ".gpg" ""
StrCmp $0 "Sigilla.Dokument" 0 +2
  DeleteRegKey HKCR ".gpg"
ReadRegStr $0 HKCR ".pgp" ""
StrCmp $0 "Sigilla.Dokument" 0 +2
  DeleteRegKey HKCR ".pgp"
DeleteRegKey HKCR "Sigilla.Dokument"
