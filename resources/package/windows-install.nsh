; Run by the installer after the program's files are in place.

; inst.ini: an installation over an existing one keeps the office's file; a
; new one gets the demo office's, pointing at its own gpg folder.
IfFileExists "$INSTDIR\inst.ini" sigilla_keep_ini 0
  CopyFiles /SILENT "$INSTDIR\inst.ini.demo" "$INSTDIR\inst.ini"
  WriteINIStr "$INSTDIR\inst.ini" "Settings" "progdir" "$INSTDIR\gpg"
sigilla_keep_ini:

; The documents the office encrypts for the practice open in the toolbox,
; which takes the document from its command line.
WriteRegStr HKCR ".gpg" "" "Sigilla.Dokument"
WriteRegStr HKCR ".pgp" "" "Sigilla.Dokument"
WriteRegStr HKCR "Sigilla.Dokument" "" "Verschlüsseltes Dokument"
WriteRegStr HKCR "Sigilla.Dokument\DefaultIcon" "" "$INSTDIR\Sigilla.exe,0"
WriteRegStr HKCR "Sigilla.Dokument\shell\open\command" "" '"$INSTDIR\Sigilla.exe" "%1"'
