<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>Message</name>
    <message>
        <source>Error</source>
        <comment>DefaultCaption</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Num</source>
        <comment>ListCaption</comment>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>OkButton</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;.</source>
        <comment>CannotOpenFile</comment>
        <translation>Die Datei &quot;%1&quot; kann nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>Res</name>
    <message>
        <source>Error</source>
        <comment>_Str_Error</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The file cannot be saved on the target disk. There is not enough space on the disk or the file size exceeds the limit allowed.</source>
        <comment>_Str_NotEnough_Space</comment>
        <translation>Die Datei kann nicht auf dem Ziellaufwerk gespeichert werden. Auf dem Datenträger ist nicht genügend Speicherplatz frei, oder die Datei überschreitet die zulässige Größe.</translation>
    </message>
    <message>
        <source>File access is denied.</source>
        <comment>_Str_File_Denied</comment>
        <translation>Der Zugriff auf die Datei wurde verweigert.</translation>
    </message>
    <message>
        <source>File is opened, please close media player.</source>
        <comment>_Str_Close_Player</comment>
        <translation>Die Datei ist geöffnet. Bitte schließen Sie den Mediaplayer.</translation>
    </message>
    <message>
        <source>Cannot Delete File</source>
        <comment>_Str_Cannot_Delete</comment>
        <translation>Datei kann nicht gelöscht werden</translation>
    </message>
    <message>
        <source>File is opened by another application. Please close the other application and try again.</source>
        <comment>_Str_Try_Again</comment>
        <translation>Die Datei wird von einer anderen Anwendung verwendet. Bitte schließen Sie diese Anwendung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>RegisterDeviceNotification failed: %d\n</source>
        <comment>_Str_RegDevNotification_failed</comment>
        <translation>Anmeldung für Gerätebenachrichtigungen fehlgeschlagen: %d\n</translation>
    </message>
    <message>
        <source>Registration</source>
        <comment>_Str_Registration</comment>
        <translation>Registrierung</translation>
    </message>
    <message>
        <source>Free Disk space is insufficient. Recording stopped.</source>
        <comment>_Str_Full_Disk</comment>
        <translation>Nicht genügend freier Speicherplatz. Die Aufnahme wurde beendet.</translation>
    </message>
    <message>
        <source>File size is limited. Recording stopped.</source>
        <comment>_Str_File_Limit</comment>
        <translation>Die maximale Dateigröße ist erreicht. Die Aufnahme wurde beendet.</translation>
    </message>
    <message>
        <source>Registering Device Failed!</source>
        <comment>_Str_Registering_Device</comment>
        <translation>Das Gerät konnte nicht angemeldet werden!</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <comment>_Str_Folder_NotExit</comment>
        <translation>Der Ordner existiert nicht. Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Please turn on the camera.</source>
        <comment>_Str_TurnOn</comment>
        <translation>Bitte schalten Sie die Kamera ein.</translation>
    </message>
    <message>
        <source>File saved!</source>
        <comment>_Str_FileSaved</comment>
        <translation>Datei gespeichert!</translation>
    </message>
    <message>
        <source>Saving file...</source>
        <comment>_Str_SavingFile</comment>
        <translation>Datei wird gespeichert...</translation>
    </message>
    <message>
        <source>There is no available audio device to record sound.</source>
        <comment>_Str_No_Audio</comment>
        <translation>Es ist kein Audiogerät für die Tonaufnahme verfügbar.</translation>
    </message>
    <message>
        <source>Save Picture</source>
        <comment>_Str_SavePic</comment>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>Save Video</source>
        <comment>_Str_SaveVid</comment>
        <translation>Video speichern</translation>
    </message>
    <message>
        <source>Save Audio</source>
        <comment>_Str_SaveAud</comment>
        <translation>Audio speichern</translation>
    </message>
    <message>
        <source>Select File Folder</source>
        <comment>_Str_Select_Folder</comment>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>_Str_Settings</comment>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <comment>65300</comment>
        <translation>Fehler beim Schreiben des Datenstroms</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>65513</comment>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Velmo Webcam</source>
        <comment>TMainForm</comment>
        <translation>Velmo Webcam</translation>
    </message>
    <message>
        <source>Fucntion Menu</source>
        <comment>BTN_Folder.Hint</comment>
        <translation>Funktionsmenü</translation>
    </message>
    <message>
        <source>No Preview</source>
        <comment>DirectShow1</comment>
        <translation>Keine Vorschau</translation>
    </message>
    <message>
        <source>Preview</source>
        <comment>PreviewBtn</comment>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Save</source>
        <comment>SaveBtn</comment>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Recovered: %1 recording(s)</source>
        <comment>GrayBar.Recovered</comment>
        <translation>Wiederhergestellt: %1 Aufnahme(n)</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>DeleteBtn</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>JPEG Image Files (*.jpg)|*.jpg;*.jpeg</source>
        <comment>SavePictureDialog.FilterJpeg</comment>
        <translation>JPEG-Bilddateien (*.jpg)|*.jpg;*.jpeg</translation>
    </message>
    <message>
        <source>Bitmaps (*.bmp)|*.bmp</source>
        <comment>SavePictureDialog.FilterBmp</comment>
        <translation>Bitmap-Dateien (*.bmp)|*.bmp</translation>
    </message>
    <message>
        <source>Windows Media Movie (*.wmv)|*.wmv</source>
        <comment>SaveVideoDialog.FilterWmv</comment>
        <translation>Windows Media-Video (*.wmv)|*.wmv</translation>
    </message>
    <message>
        <source>Video File (*.avi)|*.avi</source>
        <comment>SaveVideoDialog.FilterAvi</comment>
        <translation>Videodatei (*.avi)|*.avi</translation>
    </message>
    <message>
        <source>Windows Media Audio (*.wma)|*.wma</source>
        <comment>SaveAudioDialog.FilterWma</comment>
        <translation>Windows Media-Audio (*.wma)|*.wma</translation>
    </message>
    <message>
        <source>Audio File (*.wav)|*.wav</source>
        <comment>SaveAudioDialog.FilterWav</comment>
        <translation>Audiodatei (*.wav)|*.wav</translation>
    </message>
</context>
<context>
    <name>TAudioOnlyForm</name>
    <message>
        <source>Velmo Webcam</source>
        <comment>TAudioOnlyForm</comment>
        <translation>Velmo Webcam</translation>
    </message>
    <message>
        <source>Audio Only</source>
        <comment>Label1</comment>
        <translation>Nur Ton</translation>
    </message>
</context>
<context>
    <name>TSettingsForm</name>
    <message>
        <source>Velmo Webcam</source>
        <comment>TSettingsForm</comment>
        <translation>Velmo Webcam</translation>
    </message>
    <message>
        <source>Options</source>
        <comment>Btn_Options</comment>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Profiles</source>
        <comment>Btn_Profiles</comment>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Output</source>
        <comment>Btn_Output</comment>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Default</source>
        <comment>Btn_Default</comment>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Apply</source>
        <comment>Btn_Apply</comment>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Btn_Cancel</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>Btn_OK</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Mirror</source>
        <comment>Chk_Mirror</comment>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <source>Flip</source>
        <comment>Chk_Flip</comment>
        <translation>Vertikal spiegeln</translation>
    </message>
    <message>
        <source>Flicker</source>
        <comment>L_Flicker</comment>
        <translation>Flimmerschutz</translation>
    </message>
    <message>
        <source>Night Mode</source>
        <comment>bsSkinStdLabel9</comment>
        <translation>Nachtmodus</translation>
    </message>
    <message>
        <source>Backlight</source>
        <comment>Chk_Backlight</comment>
        <translation>Gegenlicht</translation>
    </message>
    <message>
        <source>Focus</source>
        <comment>bsSkinStdLabel12</comment>
        <translation>Fokus</translation>
    </message>
    <message>
        <source>Normal</source>
        <comment>L_Normal</comment>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Auto</source>
        <comment>L_Auto</comment>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Macro</source>
        <comment>L_Macro</comment>
        <translation>Makro</translation>
    </message>
    <message>
        <source>Digital Zoom</source>
        <comment>L_Zoom</comment>
        <translation>Digitalzoom</translation>
    </message>
    <message>
        <source>Brightness</source>
        <comment>L_Brightness</comment>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <comment>L_Contrast</comment>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Gamma</source>
        <comment>L_Gamma</comment>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Hue</source>
        <comment>L_Hue</comment>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>Saturation</source>
        <comment>L_Saturation</comment>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <comment>L_Sharpness</comment>
        <translation>Schärfe</translation>
    </message>
    <message>
        <source>Fluorescent</source>
        <comment>Btn_Flour</comment>
        <translation>Leuchtstoff</translation>
    </message>
    <message>
        <source>Incandescent</source>
        <comment>Btn_Incan</comment>
        <translation>Glühlampe</translation>
    </message>
    <message>
        <source>Halogen</source>
        <comment>Btn_Halogen</comment>
        <translation>Halogen</translation>
    </message>
    <message>
        <source>Sunny</source>
        <comment>Btn_Sunny</comment>
        <translation>Sonnig</translation>
    </message>
    <message>
        <source>Cloudy</source>
        <comment>Btn_Cloudy</comment>
        <translation>Bewölkt</translation>
    </message>
    <message>
        <source>Night</source>
        <comment>Btn_Night</comment>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Custom</source>
        <comment>Btn_Custom</comment>
        <translation>Eigene</translation>
    </message>
    <message>
        <source>Size</source>
        <comment>L_PhotoSize</comment>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Export File</source>
        <comment>L_ExportFile</comment>
        <translation>Dateiformat</translation>
    </message>
    <message>
        <source>Date Stamp</source>
        <comment>PicShowDate</comment>
        <translation>Datum einblenden</translation>
    </message>
    <message>
        <source>Save Path</source>
        <comment>L_PhotoSavePath</comment>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>Frame Rate</source>
        <comment>bsSkinStdLabel26</comment>
        <translation>Bildrate</translation>
    </message>
    <message>
        <source>Size</source>
        <comment>L_VideoSize</comment>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Record Compressor</source>
        <comment>bsSkinStdLabel28</comment>
        <translation>Videokomprimierung</translation>
    </message>
    <message>
        <source>Date Stamp</source>
        <comment>VideoShowDate</comment>
        <translation>Datum einblenden</translation>
    </message>
    <message>
        <source>Capture Audio</source>
        <comment>Chk_CapAudio</comment>
        <translation>Ton aufnehmen</translation>
    </message>
    <message>
        <source>Save Path</source>
        <comment>L_VideoSavePath</comment>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>Audio Device</source>
        <comment>L_AudioDevice</comment>
        <translation>Audiogerät</translation>
    </message>
    <message>
        <source>Audio Compressor</source>
        <comment>bsSkinStdLabel32</comment>
        <translation>Audiokomprimierung</translation>
    </message>
    <message>
        <source>Audio Volume</source>
        <comment>L_AudioVolume</comment>
        <translation>Aufnahmepegel</translation>
    </message>
    <message>
        <source>Save Path</source>
        <comment>L_AudioSavePath</comment>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>50 Hz</source>
        <comment>F50Hz</comment>
        <translation>50 Hz</translation>
    </message>
    <message>
        <source>60 Hz</source>
        <comment>F60Hz</comment>
        <translation>60 Hz</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>BTN_Close.Hint</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Photo</source>
        <comment>BTN_Output_Photo.Hint</comment>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Video</source>
        <comment>BTN_Output_Video.Hint</comment>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <comment>BTN_Output_Audio.Hint</comment>
        <translation>Ton</translation>
    </message>
</context>
<context>
    <name>TFolderPopMenu</name>
    <message>
        <source>  Picture</source>
        <comment>M_Picture</comment>
        <translation>  Bilder</translation>
    </message>
    <message>
        <source>  Video</source>
        <comment>M_Video</comment>
        <translation>  Videos</translation>
    </message>
    <message>
        <source>  Sound</source>
        <comment>M_Sound</comment>
        <translation>  Audio</translation>
    </message>
</context>
<context>
    <name>TResPopMenu</name>
    <message>
        <source>  160x120</source>
        <comment>M_160x120</comment>
        <translation>  160x120</translation>
    </message>
    <message>
        <source>  176x144</source>
        <comment>M_176x144</comment>
        <translation>  176x144</translation>
    </message>
    <message>
        <source>  320x240</source>
        <comment>M_320x240</comment>
        <translation>  320x240</translation>
    </message>
    <message>
        <source>  352x288</source>
        <comment>M_352x288</comment>
        <translation>  352x288</translation>
    </message>
    <message>
        <source>  640x480</source>
        <comment>M_640x480</comment>
        <translation>  640x480</translation>
    </message>
    <message>
        <source>  800x600</source>
        <comment>M_800x600</comment>
        <translation>  800x600</translation>
    </message>
    <message>
        <source>  1280x960</source>
        <comment>M_1280x960</comment>
        <translation>  1280x960</translation>
    </message>
    <message>
        <source>  1600x1200</source>
        <comment>M_1600x1200</comment>
        <translation>  1600x1200</translation>
    </message>
</context>
<context>
    <name>TFuncPopMenu</name>
    <message>
        <source>  About</source>
        <comment>M_About</comment>
        <translation>  Info</translation>
    </message>
    <message>
        <source>  Player</source>
        <comment>M_Player</comment>
        <translation>  Player</translation>
    </message>
    <message>
        <source>  Settings</source>
        <comment>M_Settings</comment>
        <translation>  Einstellungen</translation>
    </message>
    <message>
        <source>  Help</source>
        <comment>M_Help</comment>
        <translation>  Hilfe</translation>
    </message>
</context>
<context>
    <name>nDirectShow</name>
    <message>
        <source>No Preview</source>
        <comment>NoPreviewCaption</comment>
        <translation>Keine Vorschau</translation>
    </message>
    <message>
        <source>Preview</source>
        <comment>PreviewCaption</comment>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Locked by another application</source>
        <comment>LockedCaption</comment>
        <translation>Von einer anderen Anwendung belegt</translation>
    </message>
    <message>
        <source>Graph render fail</source>
        <comment>RenderFailCaption</comment>
        <translation>Vorschau konnte nicht aufgebaut werden</translation>
    </message>
    <message>
        <source>CoInitialize Failed!</source>
        <comment>CoInitializeFailed</comment>
        <translation>Initialisierung fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>ErrorCaption</comment>
        <translation>Fehler</translation>
    </message>
</context>
</TS>
