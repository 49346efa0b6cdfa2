<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QMessageBox</name>
    <message>
        <source>Show Details...</source>
        <translation>Details einblenden...</translation>
    </message>
    <message>
        <source>Hide Details...</source>
        <translation>Details ausblenden...</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>SaveAsOrlixPDF</name>
    <message>
        <source>Save As Orlix PDF</source>
        <translation>Als Orlix PDF speichern</translation>
    </message>
    <message>
        <source>Conversion Settings</source>
        <translation>Konvertierungseinstellungen</translation>
    </message>
    <message>
        <source>&amp;Default Settings:</source>
        <translation>&amp;Standardeinstellungen:</translation>
    </message>
    <message>
        <source>Default Settings</source>
        <translation>Standardeinstellungen</translation>
    </message>
    <message>
        <source>&amp;Edit...</source>
        <translation>&amp;Bearbeiten...</translation>
    </message>
    <message>
        <source>Edit the selected settings</source>
        <translation>Die ausgewählten Einstellungen bearbeiten</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>Tipp</translation>
    </message>
    <message>
        <source>Description of the selected settings</source>
        <translation>Beschreibung der ausgewählten Einstellungen</translation>
    </message>
    <message>
        <source>&amp;View PDF result</source>
        <translation>PDF-Ergebnis a&amp;nzeigen</translation>
    </message>
    <message>
        <source>View PDF result</source>
        <translation>PDF-Ergebnis anzeigen</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Target &amp;folder:</source>
        <translation>&amp;Zielordner:</translation>
    </message>
    <message>
        <source>Target folder</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
    <message>
        <source>Browse for a target folder</source>
        <translation>Einen Zielordner suchen</translation>
    </message>
    <message>
        <source>If file exists</source>
        <translation>Wenn Datei vorhanden</translation>
    </message>
    <message>
        <source>Target f&amp;ile:</source>
        <translation>Zielda&amp;tei:</translation>
    </message>
    <message>
        <source>Target file</source>
        <translation>Zieldatei</translation>
    </message>
    <message>
        <source>B&amp;rowse...</source>
        <translation>Durc&amp;hsuchen...</translation>
    </message>
    <message>
        <source>Browse for a target file</source>
        <translation>Eine Zieldatei suchen</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%@ already exists. Do you want to replace it?</source>
        <translation>„%@“ ist bereits vorhanden. Möchten Sie es ersetzen?</translation>
    </message>
    <message>
        <source>A file or folder with the same name already exists in the folder %@. Replacing it will overwrite its current contents.</source>
        <translation>Im Ordner „%@“ ist bereits eine Datei oder ein Ordner mit demselben Namen vorhanden. Beim Ersetzen wird der aktuelle Inhalt überschrieben.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Save As Orlix PDF cannot be used, because Orlix PDF Editor is not properly installed.</source>
        <translation>„Als Orlix PDF speichern“ kann nicht verwendet werden, weil Orlix PDF Editor nicht richtig installiert ist.</translation>
    </message>
    <message>
        <source>The path of %@ cannot be handed to Orlix PDF Editor.</source>
        <translation>Der Pfad von %@ kann nicht an Orlix PDF Editor übergeben werden.</translation>
    </message>
    <message>
        <source>It contains &quot;%@&quot;, which the editor would take for the start of another setting. Rename the file or its folder so that these characters do not follow each other.</source>
        <translation>Er enthält „%@“, was der Editor für den Beginn einer weiteren Einstellung halten würde. Benennen Sie die Datei oder ihren Ordner so um, dass diese Zeichen nicht aufeinander folgen.</translation>
    </message>
    <message>
        <source>The name %@ is too long.</source>
        <translation>Der Name %@ ist zu lang.</translation>
    </message>
    <message>
        <source>File names in this folder can have at most %@ bytes. Choose a shorter name.</source>
        <translation>Dateinamen in diesem Ordner dürfen höchstens %@ Bytes lang sein. Wählen Sie einen kürzeren Namen.</translation>
    </message>
    <message>
        <source>The document %@ cannot be read.</source>
        <translation>Das Dokument %@ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The document %@ cannot be found.</source>
        <translation>Das Dokument %@ wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>It is a folder, or you may not read it. It was looked for in the folder %@. Nothing was converted.</source>
        <translation>Es ist ein Ordner, oder Sie dürfen es nicht lesen. Es wurde im Ordner %@ gesucht. Es wurde nichts konvertiert.</translation>
    </message>
    <message>
        <source>It was looked for in the folder %@. It may have been moved, renamed or deleted. Nothing was converted.</source>
        <translation>Es wurde im Ordner %@ gesucht. Vielleicht wurde es verschoben, umbenannt oder gelöscht. Es wurde nichts konvertiert.</translation>
    </message>
    <message>
        <source>The conversion to %@ did not finish.</source>
        <translation>Die Konvertierung nach %@ wurde nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>Orlix PDF Editor ended unexpectedly.</source>
        <translation>Orlix PDF Editor wurde unerwartet beendet.</translation>
    </message>
    <message>
        <source>Orlix PDF Editor could not be started.</source>
        <translation>Orlix PDF Editor konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Overwrite existing file</source>
        <translation>Vorhandene Datei überschreiben</translation>
    </message>
    <message>
        <source>Add a numeric suffix</source>
        <translation>Fortlaufende Nummer anhängen</translation>
    </message>
    <message>
        <source>Prompt User</source>
        <translation>Benutzer fragen</translation>
    </message>
    <message>
        <source>Insert before existing file</source>
        <translation>Vor vorhandener Datei einfügen</translation>
    </message>
    <message>
        <source>Insert after existing file</source>
        <translation>Nach vorhandener Datei einfügen</translation>
    </message>
    <message>
        <source>Prompt for file name</source>
        <translation>Nach Dateinamen fragen</translation>
    </message>
    <message>
        <source>These settings have been optimized to balance print quality and file size.</source>
        <translation>Diese Einstellungen bieten ein ausgewogenes Verhältnis von Druckqualität und Dateigröße.</translation>
    </message>
    <message>
        <source>High Quality Print</source>
        <translation>Hochwertiger Druck</translation>
    </message>
    <message>
        <source>PDF/A-1b</source>
        <translation>PDF/A-1b</translation>
    </message>
    <message>
        <source>Smallest File Size</source>
        <translation>Kleinste Dateigröße</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>USPTO</source>
        <translation>USPTO</translation>
    </message>
    <message>
        <source>Edit Preset</source>
        <translation>Voreinstellung bearbeiten</translation>
    </message>
    <message>
        <source>Preset name</source>
        <translation>Name der Voreinstellung</translation>
    </message>
    <message>
        <source>Preset description</source>
        <translation>Beschreibung der Voreinstellung</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>&amp;Description:</source>
        <translation>&amp;Beschreibung:</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save the preset</source>
        <translation>Die Voreinstellung speichern</translation>
    </message>
    <message>
        <source>%@ Copy</source>
        <translation>%@ Kopie</translation>
    </message>
    <message>
        <source>This name cannot be used for a preset.</source>
        <translation>Dieser Name kann für eine Voreinstellung nicht verwendet werden.</translation>
    </message>
    <message>
        <source>A preset name must not be empty, “.” or “..”, and must not contain “/”.</source>
        <translation>Der Name einer Voreinstellung darf nicht leer, „.“ oder „..“ sein und darf kein „/“ enthalten.</translation>
    </message>
    <message>
        <source>“%@” is the name of a built-in preset.</source>
        <translation>„%@“ ist der Name einer mitgelieferten Voreinstellung.</translation>
    </message>
    <message>
        <source>Please choose another name.</source>
        <translation>Bitte wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>A preset named “%@” already exists.</source>
        <translation>Eine Voreinstellung namens „%@“ ist bereits vorhanden.</translation>
    </message>
    <message>
        <source>Do you want to replace it?</source>
        <translation>Möchten Sie sie ersetzen?</translation>
    </message>
    <message>
        <source>The preset could not be saved.</source>
        <translation>Die Voreinstellung konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Keeps images sharp and embeds every font, for printing on desktop printers and proofers. The files are larger than with the other settings.</source>
        <translation>Hält Bilder scharf und bettet alle Schriften ein, für den Druck auf Desktopdruckern und Proof-Geräten. Die Dateien werden größer als mit den anderen Einstellungen.</translation>
    </message>
    <message>
        <source>Makes documents that conform to PDF/A-1b for long-term archiving. Fonts are embedded and colours are tagged, so the file looks the same when it is opened years from now.</source>
        <translation>Erstellt PDF/A-1b-konforme Dokumente für die Langzeitarchivierung. Schriften werden eingebettet und Farben gekennzeichnet, damit die Datei auch in Jahren noch genauso aussieht.</translation>
    </message>
    <message>
        <source>Shrinks images and compresses everything it can, for sending by e-mail or putting on the web. Printed pages may look coarse.</source>
        <translation>Verkleinert Bilder und komprimiert alles, was sich komprimieren lässt, für den Versand per E-Mail oder die Veröffentlichung im Web. Gedruckte Seiten können grob wirken.</translation>
    </message>
    <message>
        <source>A good all-round choice for everyday documents that are read on screen and printed in the office.</source>
        <translation>Eine gute Wahl für alltägliche Dokumente, die am Bildschirm gelesen und im Büro gedruckt werden.</translation>
    </message>
    <message>
        <source>Prepares documents for electronic filing with the United States Patent and Trademark Office: every font is embedded and no security is applied.</source>
        <translation>Bereitet Dokumente für die elektronische Einreichung beim United States Patent and Trademark Office vor: Alle Schriften werden eingebettet, und es wird kein Sicherheitsschutz angewendet.</translation>
    </message>
    <message>
        <source>Document:</source>
        <translation>Dokument:</translation>
    </message>
    <message>
        <source>If file exi&amp;sts:</source>
        <translation>Wenn Datei &amp;vorhanden:</translation>
    </message>
    <message>
        <source>No document: there is nothing to convert.</source>
        <translation>Kein Dokument: Es gibt nichts umzuwandeln.</translation>
    </message>
    <message>
        <source>Document: %@</source>
        <translation>Dokument: %@</translation>
    </message>
    <message>
        <source>“%@” is not a %@ file.</source>
        <translation>„%@“ ist keine %@-Datei.</translation>
    </message>
    <message>
        <source>The image “%@” is %@ × %@ pixels, more than the %@ megapixels a page can have.</source>
        <translation>Das Bild „%@“ hat %@ × %@ Pixel, mehr als die %@ Megapixel, die eine Seite haben kann.</translation>
    </message>
    <message>
        <source>The image “%@” has %@ frames, more than the %@ pages one image can become.</source>
        <translation>Das Bild „%@“ hat %@ Einzelbilder, mehr als die %@ Seiten, die aus einem Bild werden können.</translation>
    </message>
    <message>
        <source>The frames of the image “%@” hold more than the %@ megapixels one conversion can take.</source>
        <translation>Die Einzelbilder des Bildes „%@“ enthalten mehr als die %@ Megapixel, die eine Umwandlung verarbeiten kann.</translation>
    </message>
    <message>
        <source>The XPS document “%@” holds a part that unpacks to more than %@ MB, more than one part can have.</source>
        <translation>Das XPS-Dokument „%@“ enthält einen Teil, der entpackt mehr als %@ MB groß ist, mehr als ein Teil haben darf.</translation>
    </message>
    <message>
        <source>The XPS document “%@” unpacks to more than %@ MB, more than one document can have.</source>
        <translation>Das XPS-Dokument „%@“ ist entpackt mehr als %@ MB groß, mehr als ein Dokument haben darf.</translation>
    </message>
    <message>
        <source>The XPS document “%@” holds an image of %@ × %@ pixels, more than the %@ megapixels a page can have.</source>
        <translation>Das XPS-Dokument „%@“ enthält ein Bild mit %@ × %@ Pixeln, mehr als die %@ Megapixel, die eine Seite haben kann.</translation>
    </message>
    <message>
        <source>The XPS document “%@” is damaged or incomplete.</source>
        <translation>Das XPS-Dokument „%@“ ist beschädigt oder unvollständig.</translation>
    </message>
    <message>
        <source>The image “%@” is damaged or incomplete.</source>
        <translation>Das Bild „%@“ ist beschädigt oder unvollständig.</translation>
    </message>
    <message>
        <source>“%@” is not an image that can be read.</source>
        <translation>„%@“ ist kein lesbares Bild.</translation>
    </message>
    <message>
        <source>Frame %@ of the image “%@” cannot be read.</source>
        <translation>Einzelbild %@ des Bildes „%@“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The image “%@” cannot be read.</source>
        <translation>Das Bild „%@“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The image “%@” is too large to convert.</source>
        <translation>Das Bild „%@“ ist zu groß für die Umwandlung.</translation>
    </message>
    <message>
        <source>Ghostscript (gs) is not installed, so “%@” cannot be converted.</source>
        <translation>Ghostscript (gs) ist nicht installiert, daher kann „%@“ nicht umgewandelt werden.</translation>
    </message>
    <message>
        <source>Ghostscript could not convert “%@”.</source>
        <translation>Ghostscript konnte „%@“ nicht umwandeln.</translation>
    </message>
    <message>
        <source>Ghostscript stopped unexpectedly while converting “%@”.</source>
        <translation>Ghostscript wurde beim Umwandeln von „%@“ unerwartet beendet.</translation>
    </message>
    <message>
        <source>The document “%@” cannot be read.</source>
        <translation>Das Dokument „%@“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The PDF cannot be saved as “%@”, because a folder has that name.</source>
        <translation>Das PDF kann nicht als „%@“ gespeichert werden, weil ein Ordner diesen Namen hat.</translation>
    </message>
    <message>
        <source>“%@” is not a PDF that can be read, so nothing was inserted into it. It was left as it was.</source>
        <translation>„%@“ ist kein lesbares PDF, daher wurde nichts eingefügt. Die Datei blieb unverändert.</translation>
    </message>
    <message>
        <source>The PDF cannot be written in the folder “%@”.</source>
        <translation>Das PDF kann nicht im Ordner „%@“ geschrieben werden.</translation>
    </message>
    <message>
        <source>The image “%@” could not be converted.</source>
        <translation>Das Bild „%@“ konnte nicht umgewandelt werden.</translation>
    </message>
    <message>
        <source>A PDF/A file cannot be made, because Ghostscript&apos;s sRGB colour profile is missing.</source>
        <translation>Es kann keine PDF/A-Datei erstellt werden, weil das sRGB-Farbprofil von Ghostscript fehlt.</translation>
    </message>
    <message>
        <source>Converting “%@” made no pages.</source>
        <translation>Beim Umwandeln von „%@“ sind keine Seiten entstanden.</translation>
    </message>
    <message>
        <source>“%@” could not be made into a PDF/A file, so nothing was saved.</source>
        <translation>Aus „%@“ konnte keine PDF/A-Datei erstellt werden, daher wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>The pages could not be inserted into “%@”.</source>
        <translation>Die Seiten konnten nicht in „%@“ eingefügt werden.</translation>
    </message>
    <message>
        <source>The PDF cannot be saved as “%@”.</source>
        <translation>Das PDF kann nicht als „%@“ gespeichert werden.</translation>
    </message>
    <message>
        <source>The converter was not started with a request from Save As Orlix PDF.</source>
        <translation>Der Konverter wurde nicht mit einem Auftrag von „Als Orlix PDF speichern“ gestartet.</translation>
    </message>
    <message>
        <source>The request&apos;s “exists” or “view-result” value is not valid.</source>
        <translation>Der Wert „exists“ oder „view-result“ des Auftrags ist ungültig.</translation>
    </message>
    <message>
        <source>The request can be read in more than one way, because a file or folder name in it contains “;source=” or “;destination=”. Rename it and try again.</source>
        <translation>Der Auftrag ist nicht eindeutig, weil ein Datei- oder Ordnername darin „;source=“ oder „;destination=“ enthält. Benennen Sie ihn um und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The request is too long to be one from Save As Orlix PDF.</source>
        <translation>Der Auftrag ist zu lang, um von „Als Orlix PDF speichern“ zu stammen.</translation>
    </message>
    <message>
        <source>The request names an empty path.</source>
        <translation>Der Auftrag enthält einen leeren Pfad.</translation>
    </message>
    <message>
        <source>Converting “%@”</source>
        <translation>„%@“ wird umgewandelt</translation>
    </message>
    <message>
        <source>Page %@ of %@</source>
        <translation>Seite %@ von %@</translation>
    </message>
    <message>
        <source>Page %@ of %@ is being turned into an image for PDF/A-1b, which takes a while.</source>
        <translation>Seite %@ von %@ wird für PDF/A-1b in ein Bild umgewandelt, das dauert eine Weile.</translation>
    </message>
    <message>
        <source>Page %@</source>
        <translation>Seite %@</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen …</translation>
    </message>
    <message>
        <source>Cancelled; nothing was changed.</source>
        <translation>Abgebrochen; nichts wurde verändert.</translation>
    </message>
    <message>
        <source>The PDF was saved as “%@”. No application to open it was found.</source>
        <translation>Die PDF-Datei wurde als „%@“ gespeichert. Es wurde kein Programm gefunden, das sie öffnen kann.</translation>
    </message>
    <message>
        <source>The preset “%@” cannot be used: %@ is “%@”, but it must be true or false.</source>
        <translation>Die Voreinstellung „%@“ kann nicht verwendet werden: %@ ist „%@“, muss aber true oder false sein.</translation>
    </message>
    <message>
        <source>The preset “%@” cannot be used: %@ is “%@”, but it must be a whole number from %@ to %@.</source>
        <translation>Die Voreinstellung „%@“ kann nicht verwendet werden: %@ ist „%@“, muss aber eine ganze Zahl von %@ bis %@ sein.</translation>
    </message>
    <message>
        <source>The preset “%@” cannot be used: %@ is “%@”, but it must be one of %@.</source>
        <translation>Die Voreinstellung „%@“ kann nicht verwendet werden: %@ ist „%@“, muss aber eines von %@ sein.</translation>
    </message>
    <message>
        <source>The preset “%@” cannot be read.</source>
        <translation>Die Voreinstellung „%@“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>&amp;Compatibility:</source>
        <translation>&amp;Kompatibilität:</translation>
    </message>
    <message>
        <source>PDF 1.3 (Acrobat 4 and later)</source>
        <translation>PDF 1.3 (Acrobat 4 und neuer)</translation>
    </message>
    <message>
        <source>PDF 1.4 (Acrobat 5 and later)</source>
        <translation>PDF 1.4 (Acrobat 5 und neuer)</translation>
    </message>
    <message>
        <source>PDF 1.5 (Acrobat 6 and later)</source>
        <translation>PDF 1.5 (Acrobat 6 und neuer)</translation>
    </message>
    <message>
        <source>PDF 1.6 (Acrobat 7 and later)</source>
        <translation>PDF 1.6 (Acrobat 7 und neuer)</translation>
    </message>
    <message>
        <source>PDF 1.7 (Acrobat 8 and later)</source>
        <translation>PDF 1.7 (Acrobat 8 und neuer)</translation>
    </message>
    <message>
        <source>Compress the document&apos;s &amp;object structure</source>
        <translation>&amp;Objektstruktur des Dokuments komprimieren</translation>
    </message>
    <message>
        <source>Optimi&amp;ze for fast web view</source>
        <translation>Für schnelle &amp;Webanzeige optimieren</translation>
    </message>
    <message>
        <source>&amp;Page size:</source>
        <translation>&amp;Seitenformat:</translation>
    </message>
    <message>
        <source>As in the document</source>
        <translation>Wie im Dokument</translation>
    </message>
    <message>
        <source>US Letter</source>
        <translation>US Letter</translation>
    </message>
    <message>
        <source>US Legal</source>
        <translation>US Legal</translation>
    </message>
    <message>
        <source>A4</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5</source>
        <translation>A5</translation>
    </message>
    <message>
        <source>&amp;Colour images:</source>
        <translation>&amp;Farbbilder:</translation>
    </message>
    <message>
        <source> dpi</source>
        <translation> dpi</translation>
    </message>
    <message>
        <source>&amp;Greyscale images:</source>
        <translation>&amp;Graustufenbilder:</translation>
    </message>
    <message>
        <source>&amp;Monochrome images:</source>
        <translation>&amp;Schwarzweißbilder:</translation>
    </message>
    <message>
        <source>Do&amp;wnsampling:</source>
        <translation>&amp;Reduzierung:</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>Durchschnitt</translation>
    </message>
    <message>
        <source>Subsample</source>
        <translation>Unterabtastung</translation>
    </message>
    <message>
        <source>Bicubic</source>
        <translation>Bikubisch</translation>
    </message>
    <message>
        <source>Compr&amp;ession:</source>
        <translation>&amp;Komprimierung:</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>ZIP (lossless)</source>
        <translation>ZIP (verlustfrei)</translation>
    </message>
    <message>
        <source>JPEG &amp;quality:</source>
        <translation>JPEG-&amp;Qualität:</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>Minimal</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Maximal</translation>
    </message>
    <message>
        <source>&amp;Embed all fonts</source>
        <translation>Alle Schriften &amp;einbetten</translation>
    </message>
    <message>
        <source>&amp;Subset embedded fonts</source>
        <translation>Eingebettete Schriften als &amp;Teilmenge</translation>
    </message>
    <message>
        <source>Subset &amp;when less of a font is used than:</source>
        <translation>Teilmenge, wenn &amp;weniger einer Schrift verwendet wird als:</translation>
    </message>
    <message>
        <source> %</source>
        <translation> %</translation>
    </message>
    <message>
        <source>Colour &amp;conversion:</source>
        <translation>Farb&amp;konvertierung:</translation>
    </message>
    <message>
        <source>Leave colours unchanged</source>
        <translation>Farben unverändert lassen</translation>
    </message>
    <message>
        <source>Convert to sRGB</source>
        <translation>In sRGB umwandeln</translation>
    </message>
    <message>
        <source>Convert to greyscale</source>
        <translation>In Graustufen umwandeln</translation>
    </message>
    <message>
        <source>Convert to CMYK</source>
        <translation>In CMYK umwandeln</translation>
    </message>
    <message>
        <source>Preserve &amp;overprint settings</source>
        <translation>Über&amp;drucken beibehalten</translation>
    </message>
    <message>
        <source>Output &amp;intent:</source>
        <translation>&amp;Ausgabebedingung:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>sRGB IEC61966-2.1</source>
        <translation>sRGB IEC61966-2.1</translation>
    </message>
    <message>
        <source>&amp;PDF/A conformance:</source>
        <translation>&amp;PDF/A-Konformität:</translation>
    </message>
    <message>
        <source>PDF/A-2b</source>
        <translation>PDF/A-2b</translation>
    </message>
    <message>
        <source>PDF/A-3b</source>
        <translation>PDF/A-3b</translation>
    </message>
    <message>
        <source>&amp;Restrict what readers may do</source>
        <translation>&amp;Einschränken, was Leser tun dürfen</translation>
    </message>
    <message>
        <source>Allow &amp;editing of the document</source>
        <translation>&amp;Das Dokument darf bearbeitet werden</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Fonts</source>
        <translation>Schriften</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Standards</source>
        <translation>Standards</translation>
    </message>
    <message>
        <source>Security</source>
        <translation>Sicherheit</translation>
    </message>
    <message>
        <source>Some settings are fixed because %@ is based on PDF 1.4 and is not optimised for fast web view.</source>
        <translation>Einige Einstellungen sind festgelegt, weil %@ auf PDF 1.4 beruht und nicht für schnelle Webanzeige optimiert wird.</translation>
    </message>
    <message>
        <source>Some settings are fixed because %@ is based on PDF 1.7 and is not optimised for fast web view.</source>
        <translation>Einige Einstellungen sind festgelegt, weil %@ auf PDF 1.7 beruht und nicht für schnelle Webanzeige optimiert wird.</translation>
    </message>
    <message>
        <source>Some settings are fixed because %@ requires every font to be embedded.</source>
        <translation>Einige Einstellungen sind festgelegt, weil %@ verlangt, dass alle Schriften eingebettet sind.</translation>
    </message>
    <message>
        <source>Some settings are fixed because %@ requires colours in sRGB and an sRGB output intent.</source>
        <translation>Einige Einstellungen sind festgelegt, weil %@ Farben in sRGB mit einer sRGB-Ausgabebedingung verlangt.</translation>
    </message>
    <message>
        <source>Some settings are fixed because %@ does not allow encryption.</source>
        <translation>Einige Einstellungen sind festgelegt, weil %@ keine Verschlüsselung erlaubt.</translation>
    </message>
    <message>
        <source>Values that are not allowed are marked and kept as they are until you change them.</source>
        <translation>Unzulässige Werte sind markiert und bleiben erhalten, bis Sie sie ändern.</translation>
    </message>
    <message>
        <source>Saving writes a new preset with the values shown.</source>
        <translation>Beim Speichern wird eine neue Voreinstellung mit den angezeigten Werten geschrieben.</translation>
    </message>
    <message>
        <source>The converter cannot use this preset as it is stored: %@</source>
        <translation>Der Konverter kann diese Voreinstellung so, wie sie gespeichert ist, nicht verwenden: %@</translation>
    </message>
    <message>
        <source>Preset settings</source>
        <translation>Einstellungen der Voreinstellung</translation>
    </message>
    <message>
        <source>De&amp;lete…</source>
        <translation>&amp;Löschen…</translation>
    </message>
    <message>
        <source>Rese&amp;t to the Built-in Values</source>
        <translation>Auf mitgelieferte Werte &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>Delete the preset</source>
        <translation>Die Voreinstellung löschen</translation>
    </message>
    <message>
        <source>Reset the settings to the built-in preset&apos;s values</source>
        <translation>Die Einstellungen auf die Werte der mitgelieferten Voreinstellung zurücksetzen</translation>
    </message>
    <message>
        <source>“%@” (not allowed)</source>
        <translation>„%@“ (unzulässig)</translation>
    </message>
    <message>
        <source>The stored value “%@” is not allowed: it must be on or off. It is kept until you change it.</source>
        <translation>Der gespeicherte Wert „%@“ ist unzulässig: Er muss ein oder aus sein. Er bleibt erhalten, bis Sie ihn ändern.</translation>
    </message>
    <message>
        <source>The stored value “%@” is not allowed: it must be a whole number from %@ to %@. It is kept until you change it.</source>
        <translation>Der gespeicherte Wert „%@“ ist unzulässig: Er muss eine ganze Zahl von %@ bis %@ sein. Er bleibt erhalten, bis Sie ihn ändern.</translation>
    </message>
    <message>
        <source>The stored value “%@” is not allowed: it must be one of the values in the list. It is kept until you change it.</source>
        <translation>Der gespeicherte Wert „%@“ ist unzulässig: Er muss einer der Werte in der Liste sein. Er bleibt erhalten, bis Sie ihn ändern.</translation>
    </message>
    <message>
        <source>The built-in values could not be read.</source>
        <translation>Die mitgelieferten Werte konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The preset was saved as “%@”, but “%@” could not be removed.</source>
        <translation>Die Voreinstellung wurde als „%@“ gespeichert, aber „%@“ konnte nicht entfernt werden.</translation>
    </message>
    <message>
        <source>Do you want to delete the preset “%@”?</source>
        <translation>Möchten Sie die Voreinstellung „%@“ löschen?</translation>
    </message>
    <message>
        <source>This cannot be undone.</source>
        <translation>Dies kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>The preset could not be deleted.</source>
        <translation>Die Voreinstellung konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>“%@” could not be removed.</source>
        <translation>„%@“ konnte nicht entfernt werden.</translation>
    </message>
    <message>
        <source>“%@” is a folder; only a file is ever removed.</source>
        <translation>„%@“ ist ein Ordner; entfernt wird immer nur eine Datei.</translation>
    </message>
    <message>
        <source>“%@” could not be moved to “%@”.</source>
        <translation>„%@“ konnte nicht nach „%@“ verschoben werden.</translation>
    </message>
    <message>
        <source>“%@” could not be written.</source>
        <translation>„%@“ konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>“%@” is a folder; only a file is ever set aside.</source>
        <translation>„%@“ ist ein Ordner; beiseitegelegt wird immer nur eine Datei.</translation>
    </message>
    <message>
        <source>No free name was found to set “%@” aside.</source>
        <translation>Es fand sich kein freier Name, um „%@“ beiseitezulegen.</translation>
    </message>
    <message>
        <source>The folder “%@” cannot be made.</source>
        <translation>Der Ordner „%@“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Save PDF As</source>
        <translation>PDF speichern unter</translation>
    </message>
    <message>
        <source>The documents folder %@ cannot be made.</source>
        <translation>Der Dokumentordner %@ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>%@. Choose another target folder. Nothing was converted.</source>
        <translation>%@. Wählen Sie einen anderen Zielordner. Es wurde nichts umgewandelt.</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>Beide behalten</translation>
    </message>
    <message>
        <source>%@ is the document being converted. It cannot be replaced by its own PDF.</source>
        <translation>%@ ist das Dokument, das umgewandelt wird. Es kann nicht durch sein eigenes PDF ersetzt werden.</translation>
    </message>
    <message>
        <source>Keep both: the document stays as it is, and the PDF is saved beside it as %@.</source>
        <translation>Beide behalten: Das Dokument bleibt, wie es ist, und das PDF wird daneben als %@ gespeichert.</translation>
    </message>
    <message>
        <source>OK asks for the PDF file to add the pages to.</source>
        <translation>OK fragt nach der PDF-Datei, der die Seiten hinzugefügt werden.</translation>
    </message>
    <message>
        <source>OK asks for the name and the folder of the PDF file.</source>
        <translation>OK fragt nach Name und Ordner der PDF-Datei.</translation>
    </message>
    <message>
        <source>Saves %@ in %@</source>
        <translation>Speichert %@ in %@</translation>
    </message>
    <message>
        <source>Replaces %@ in %@</source>
        <translation>Ersetzt %@ in %@</translation>
    </message>
    <message>
        <source>Saves %@ in %@, asking first: it exists</source>
        <translation>Speichert %@ in %@, nach Rückfrage: die Datei ist vorhanden</translation>
    </message>
    <message>
        <source>Saves %@ in %@, beside the document, which stays as it is</source>
        <translation>Speichert %@ in %@, neben dem Dokument, das bleibt, wie es ist</translation>
    </message>
    <message>
        <source>Adds the pages before those of %@ in %@</source>
        <translation>Fügt die Seiten vor denen von %@ in %@ ein</translation>
    </message>
    <message>
        <source>Adds the pages after those of %@ in %@</source>
        <translation>Fügt die Seiten nach denen von %@ in %@ ein</translation>
    </message>
    <message>
        <source>The folder %@ is no longer there.</source>
        <translation>Der Ordner %@ ist nicht mehr vorhanden.</translation>
    </message>
    <message>
        <source>What OK will write</source>
        <translation>Was OK schreiben wird</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>“%@” is damaged, so nothing was inserted into it. It was left as it was.</source>
        <translation>„%@“ ist beschädigt, deshalb wurde nichts eingefügt. Die Datei blieb, wie sie war.</translation>
    </message>
    <message>
        <source>“%@” was changed by another program while the pages were being inserted, so nothing was inserted. It was left as that program saved it.</source>
        <translation>„%@“ wurde von einem anderen Programm geändert, während die Seiten eingefügt wurden, deshalb wurde nichts eingefügt. Die Datei blieb so, wie jenes Programm sie gespeichert hat.</translation>
    </message>
    <message>
        <source>Converting “%@” was stopped, because it took far longer than any document should.</source>
        <translation>Die Umwandlung von „%@“ wurde abgebrochen, weil sie weit länger dauerte, als ein Dokument dauern sollte.</translation>
    </message>
    <message>
        <source>“%@” is protected by a password, so it cannot be converted. Nothing was saved.</source>
        <translation>„%@“ ist durch ein Kennwort geschützt und kann deshalb nicht umgewandelt werden. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>The bookmarks and links of “%@” could not be kept, because the pages of the PDF differ from its pages in size or number.</source>
        <translation>Die Lesezeichen und Verknüpfungen von „%@“ konnten nicht erhalten werden, weil die Seiten des PDFs in Größe oder Anzahl von seinen Seiten abweichen.</translation>
    </message>
    <message>
        <source>The form fields of “%@” could not be carried over into the PDF, so nothing was saved.</source>
        <translation>Die Formularfelder von „%@“ konnten nicht in das PDF übernommen werden, deshalb wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>The form fields of “%@” were made part of the pages: what was filled in is kept, but the PDF can no longer be filled in.</source>
        <translation>Die Formularfelder von „%@“ wurden Teil der Seiten: Was eingetragen war, bleibt erhalten, aber das PDF lässt sich nicht mehr ausfüllen.</translation>
    </message>
    <message>
        <source>The form fields of “%@” use fonts that could not be embedded (%@): viewers show what is typed into them in fonts of their own, which may look different.</source>
        <translation>Die Formularfelder von „%@“ verwenden Schriften, die nicht eingebettet werden konnten (%@): Anzeigeprogramme zeigen das darin Eingetippte in eigenen Schriften, die anders aussehen können.</translation>
    </message>
    <message>
        <source>“%@” does not hold the fonts it names (%@), so fonts of this computer that stand in for them were embedded, which may look different.</source>
        <translation>„%@“ enthält die Schriften nicht, die es nennt (%@). Deshalb wurden Ersatzschriften dieses Computers eingebettet, die anders aussehen können.</translation>
    </message>
    <message>
        <source>Page %@ was turned into an image to meet PDF/A-1b, which allows no transparency: its text can no longer be searched or copied. A PDF/A-2b preset keeps it.</source>
        <translation>Seite %@ wurde in ein Bild umgewandelt, um PDF/A-1b zu erfüllen, das keine Transparenz erlaubt: Ihr Text lässt sich nicht mehr durchsuchen oder kopieren. Eine PDF/A-2b-Voreinstellung behält ihn.</translation>
    </message>
    <message>
        <source>Pages %@ were turned into images to meet PDF/A-1b, which allows no transparency: their text can no longer be searched or copied. A PDF/A-2b preset keeps it.</source>
        <translation>Die Seiten %@ wurden in Bilder umgewandelt, um PDF/A-1b zu erfüllen, das keine Transparenz erlaubt: Ihr Text lässt sich nicht mehr durchsuchen oder kopieren. Eine PDF/A-2b-Voreinstellung behält ihn.</translation>
    </message>
    <message>
        <source>“%@” was a PDF/A file; with the new pages it no longer is one, so it no longer claims to be.</source>
        <translation>„%@“ war eine PDF/A-Datei; mit den neuen Seiten ist sie keine mehr und gibt sich deshalb auch nicht mehr als solche aus.</translation>
    </message>
    <message>
        <source>The new pages were made as PDF/A, but “%@” is not a PDF/A file, so neither is the result.</source>
        <translation>Die neuen Seiten wurden als PDF/A erstellt, aber „%@“ ist keine PDF/A-Datei, also ist es das Ergebnis auch nicht.</translation>
    </message>
    <message>
        <source>“%@” is the document being converted, so it was kept: the PDF was saved as “%@”.</source>
        <translation>„%@“ ist das umgewandelte Dokument und wurde deshalb behalten: Das PDF wurde als „%@“ gespeichert.</translation>
    </message>
    <message>
        <source>Saved “%@”.</source>
        <translation>„%@“ wurde gespeichert.</translation>
    </message>
    <message>
        <source>There is not enough free space on the disk that holds the folder “%@”, so the PDF was not saved.</source>
        <translation>Auf dem Datenträger mit dem Ordner „%@“ ist nicht genug Platz frei, deshalb wurde das PDF nicht gespeichert.</translation>
    </message>
    <message>
        <source>Make room on that disk, or choose another folder, and try again.</source>
        <translation>Schaffen Sie auf diesem Datenträger Platz oder wählen Sie einen anderen Ordner, und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The converter keeps its temporary files there. Make room on that disk and try again.</source>
        <translation>Dort legt der Konverter seine temporären Dateien ab. Schaffen Sie auf diesem Datenträger Platz und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>You cannot save in the folder “%@”: it is read-only, or you may not write there.</source>
        <translation>Im Ordner „%@“ kann nicht gespeichert werden: Er ist schreibgeschützt, oder Sie dürfen dort nicht schreiben.</translation>
    </message>
    <message>
        <source>Choose a folder of your own, such as your documents folder, and try again.</source>
        <translation>Wählen Sie einen eigenen Ordner, etwa Ihren Ordner für Dokumente, und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The folder “%@” does not exist, so the PDF was not saved.</source>
        <translation>Den Ordner „%@“ gibt es nicht, deshalb wurde das PDF nicht gespeichert.</translation>
    </message>
    <message>
        <source>It may have been moved, renamed or deleted. Choose another folder and try again.</source>
        <translation>Er wurde vielleicht verschoben, umbenannt oder gelöscht. Wählen Sie einen anderen Ordner und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>“%@” cannot be converted to PDF.</source>
        <translation>„%@“ kann nicht in ein PDF umgewandelt werden.</translation>
    </message>
    <message>
        <source>“%@” is damaged or incomplete, so it cannot be converted. Nothing was saved.</source>
        <translation>„%@“ ist beschädigt oder unvollständig und kann deshalb nicht umgewandelt werden. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>printed</source>
        <translation>gedruckt</translation>
    </message>
    <message>
        <source>Printed document %@ of %@.</source>
        <translation>Gedrucktes Dokument %@ von %@.</translation>
    </message>
    <message>
        <source>The next one comes when this one is saved or cancelled.</source>
        <translation>Das nächste folgt, wenn dieses gespeichert oder abgebrochen ist.</translation>
    </message>
    <message>
        <source>Printed documents waiting after this one: %@.</source>
        <translation>Gedruckte Dokumente, die nach diesem warten: %@.</translation>
    </message>
    <message>
        <source>“%@” is damaged or too deeply nested to read, so it cannot be converted. Nothing was saved.</source>
        <translation>„%@“ ist beschädigt oder zu tief verschachtelt, um gelesen zu werden, und kann deshalb nicht umgewandelt werden. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>“%@” is damaged or too deeply nested to read, so nothing was inserted into it. It was left as it was.</source>
        <translation>„%@“ ist beschädigt oder zu tief verschachtelt, um gelesen zu werden, deshalb wurde nichts eingefügt. Die Datei blieb unverändert.</translation>
    </message>
    <message>
        <source>“%@” has more than %@ pages, the most the converter takes, so it was not converted. Nothing was saved.</source>
        <translation>„%@“ hat mehr als %@ Seiten, die höchste Zahl, die der Konverter annimmt; das Dokument wurde deshalb nicht umgewandelt. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>Converting “%@” was stopped, because it needed far more memory than any document should. Nothing was saved.</source>
        <translation>Das Umwandeln von „%@“ wurde abgebrochen, weil es weit mehr Speicher brauchte, als ein Dokument brauchen sollte. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>“%@” has %@ pages, more than the %@ the converter takes, so it was not converted. Nothing was saved.</source>
        <translation>„%@“ hat %@ Seiten, mehr als die %@, die der Konverter annimmt; das Dokument wurde deshalb nicht umgewandelt. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>A page of “%@” holds images of %@ megapixels, more than the %@ the converter takes on one page, so it was not converted. Nothing was saved.</source>
        <translation>Eine Seite von „%@“ enthält Bilder mit %@ Megapixeln, mehr als die %@, die der Konverter auf einer Seite annimmt; das Dokument wurde deshalb nicht umgewandelt. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>The images of “%@” have %@ megapixels, more than the %@ the converter takes in one document, so it was not converted. Nothing was saved.</source>
        <translation>Die Bilder von „%@“ haben %@ Megapixel, mehr als die %@, die der Konverter in einem Dokument annimmt; das Dokument wurde deshalb nicht umgewandelt. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>One action of “%@” that would start a program, run a script or send form data to a file was removed from the PDF. Links to web pages and within the document were kept.</source>
        <translation>Eine Aktion von „%@“, die ein Programm starten, ein Skript ausführen oder Formulardaten in eine Datei senden würde, wurde aus dem PDF entfernt. Links auf Webseiten und innerhalb des Dokuments blieben erhalten.</translation>
    </message>
    <message>
        <source>%@ actions of “%@” that would start a program, run a script or send form data to a file were removed from the PDF. Links to web pages and within the document were kept.</source>
        <translation>%@ Aktionen von „%@“, die ein Programm starten, ein Skript ausführen oder Formulardaten in eine Datei senden würden, wurden aus dem PDF entfernt. Links auf Webseiten und innerhalb des Dokuments blieben erhalten.</translation>
    </message>
    <message>
        <source>One link or bookmark of “%@” was kept without its action (such as a command to the viewer, opening another file or running a script), which the PDF cannot keep: clicking it does nothing.</source>
        <translation>Ein Link oder Lesezeichen von „%@“ wurde ohne seine Aktion (etwa einen Befehl an den Betrachter, das Öffnen einer anderen Datei oder ein Skript) übernommen, die das PDF nicht behalten kann: Ein Klick darauf bewirkt nichts.</translation>
    </message>
    <message>
        <source>%@ links and bookmarks of “%@” were kept without their actions (such as commands to the viewer, opening other files or running scripts), which the PDF cannot keep: clicking them does nothing.</source>
        <translation>%@ Links und Lesezeichen von „%@“ wurden ohne ihre Aktionen (etwa Befehle an den Betrachter, das Öffnen anderer Dateien oder Skripte) übernommen, die das PDF nicht behalten kann: Ein Klick darauf bewirkt nichts.</translation>
    </message>
    <message>
        <source>One attachment of “%@” (a file, sound or film attached to the document) was left out: the PDF/A this preset makes does not allow it.</source>
        <translation>Ein Anhang von „%@“ (eine an das Dokument angehängte Datei, ein Ton oder ein Film) wurde weggelassen: Das PDF/A, das diese Voreinstellung erstellt, erlaubt ihn nicht.</translation>
    </message>
    <message>
        <source>%@ attachments of “%@” (files, sounds or films attached to the document) were left out: the PDF/A this preset makes does not allow them.</source>
        <translation>%@ Anhänge von „%@“ (an das Dokument angehängte Dateien, Töne oder Filme) wurden weggelassen: Das PDF/A, das diese Voreinstellung erstellt, erlaubt sie nicht.</translation>
    </message>
    <message>
        <source>The PDF made of “%@” could not be checked for actions that start programs or run scripts, so nothing was saved.</source>
        <translation>Das aus „%@“ erstellte PDF konnte nicht auf Aktionen geprüft werden, die Programme starten oder Skripte ausführen; deshalb wurde nichts gespeichert.</translation>
    </message>
    <message numerus="yes">
        <source>%n documents were handed over at once; only the last one, “%@”, is converted.</source>
        <translation>
            <numerusform>%n Dokument wurde übergeben; nur dieses, „%@“, wird umgewandelt.</numerusform>
            <numerusform>%n Dokumente wurden auf einmal übergeben; nur das letzte, „%@“, wird umgewandelt.</numerusform>
        </translation>
    </message>
    <message>
        <source>These kinds of files can be converted: PDF, PostScript and EPS documents, XPS and OpenXPS documents, and images (PNG, JPEG, TIFF, GIF, BMP, WebP and others).</source>
        <translation>Diese Dateiarten können umgewandelt werden: PDF-, PostScript- und EPS-Dokumente, XPS- und OpenXPS-Dokumente sowie Bilder (PNG, JPEG, TIFF, GIF, BMP, WebP und andere).</translation>
    </message>
    <message numerus="yes">
        <source>%n page(s)</source>
        <translation>
            <numerusform>%n Seite</numerusform>
            <numerusform>%n Seiten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n page(s) added.</source>
        <translation>
            <numerusform>%n Seite hinzugefügt.</numerusform>
            <numerusform>%n Seiten hinzugefügt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The file now has %n page(s).</source>
        <translation>
            <numerusform>Die Datei hat jetzt %n Seite.</numerusform>
            <numerusform>Die Datei hat jetzt %n Seiten.</numerusform>
        </translation>
    </message>
    <message>
        <source>Saved %@ in %@</source>
        <translation>%@ in %@ gespeichert</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner anzeigen</translation>
    </message>
    <message>
        <source>Saved “%@” (%@).</source>
        <translation>„%@“ gespeichert (%@).</translation>
    </message>
    <message>
        <source>Page %@ of “%@” came out blank, although the XPS document draws on it. Nothing was saved.</source>
        <translation>Seite %@ von „%@“ ist leer geworden, obwohl das XPS-Dokument darauf zeichnet. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>Pages %@ of “%@” came out blank, although the XPS document draws on them. Nothing was saved.</source>
        <translation>Die Seiten %@ von „%@“ sind leer geworden, obwohl das XPS-Dokument darauf zeichnet. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>The image “%@” is missing from its page in the PDF. Nothing was saved.</source>
        <translation>Das Bild „%@“ fehlt auf seiner Seite im PDF. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>Frames %@ of the image “%@” are missing from their pages in the PDF. Nothing was saved.</source>
        <translation>Die Einzelbilder %@ des Bildes „%@“ fehlen auf ihren Seiten im PDF. Es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>“%@” could not be started.</source>
        <translation>„%@“ konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>An engine cannot be confined to its files on this system.</source>
        <translation>Ein Umwandlungsprogramm kann auf diesem System nicht auf seine Dateien beschränkt werden.</translation>
    </message>
    <message>
        <source>“%@” cannot be converted, because the XPS reader cannot be confined to the document on this system.</source>
        <translation>„%@“ kann nicht umgewandelt werden, weil der XPS-Leser auf diesem System nicht auf das Dokument beschränkt werden kann.</translation>
    </message>
    <message>
        <source>MuPDF (mutool) is not installed, so “%@” cannot be converted.</source>
        <translation>MuPDF (mutool) ist nicht installiert, deshalb kann „%@“ nicht umgewandelt werden.</translation>
    </message>
    <message>
        <source>MuPDF could not convert “%@”.</source>
        <translation>MuPDF konnte „%@“ nicht umwandeln.</translation>
    </message>
    <message>
        <source>MuPDF stopped unexpectedly while converting “%@”.</source>
        <translation>MuPDF wurde beim Umwandeln von „%@“ unerwartet beendet.</translation>
    </message>
    <message>
        <source>“%@” is damaged and was repaired as far as possible: parts of it, even whole pages, may be missing from the PDF.</source>
        <translation>„%@“ ist beschädigt und wurde so weit wie möglich repariert: Teile davon, sogar ganze Seiten, können im PDF fehlen.</translation>
    </message>
    <message>
        <source>The job came from another computer (%@); Save As Orlix PDF takes jobs of this computer&apos;s users only, and the job was not saved.</source>
        <translation>Der Druckauftrag kam von einem anderen Computer (%@); „Als Orlix PDF speichern“ nimmt nur Druckaufträge der Benutzer dieses Computers an, und der Druckauftrag wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>CUPS did not authenticate the user who printed the job, so it could be anyone&apos;s; the job was not saved. (The printer must require authentication: run print-queue install again.)</source>
        <translation>CUPS hat den Benutzer, der gedruckt hat, nicht authentifiziert, daher könnte der Druckauftrag von jedem stammen; er wurde nicht gespeichert. (Der Drucker muss eine Authentifizierung verlangen: Führen Sie „print-queue install“ erneut aus.)</translation>
    </message>
    <message>
        <source>The job&apos;s user &quot;%@&quot; has no account on this computer; the job was not saved.</source>
        <translation>Der Benutzer „%@“ des Druckauftrags hat kein Konto auf diesem Computer; der Druckauftrag wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>%@ is not logged in on this computer, so there is no session to show the dialog in; the job was not saved.</source>
        <translation>%@ ist auf diesem Computer nicht angemeldet, daher gibt es keine Sitzung, in der der Dialog erscheinen könnte; der Druckauftrag wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>Save As Orlix PDF does not run in %@&apos;s session (log in again, or start save-as-orlix-pdf-agent); the job was not saved.</source>
        <translation>„Als Orlix PDF speichern“ läuft nicht in der Sitzung von %@ (melden Sie sich erneut an, oder starten Sie save-as-orlix-pdf-agent); der Druckauftrag wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>%@ printed documents already wait for %@ in Save As Orlix PDF; save or cancel them first. The job was not saved.</source>
        <translation>%@ gedruckte Dokumente warten in „Als Orlix PDF speichern“ bereits auf %@; speichern Sie sie zuerst, oder brechen Sie sie ab. Der Druckauftrag wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>The job is empty; nothing was saved.</source>
        <translation>Der Druckauftrag ist leer; es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>The job is larger than Save As Orlix PDF takes (at most %@, the free space in %@ or 2 GB); the job was not saved.</source>
        <translation>Der Druckauftrag ist größer, als „Als Orlix PDF speichern“ annimmt (höchstens %@, der freie Platz in %@ oder 2 GB); er wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>Handed to Save As Orlix PDF in %@&apos;s session</source>
        <translation>An „Als Orlix PDF speichern“ in der Sitzung von %@ übergeben</translation>
    </message>
    <message>
        <source>Remove from List</source>
        <translation>Aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Choose a Target Folder</source>
        <translation>Zielordner wählen</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Wählen</translation>
    </message>
    <message>
        <source>To make a PDF of it, print it from the application that shows it.</source>
        <translation>Um ein PDF daraus zu machen, drucken Sie es aus dem Programm, das es anzeigt.</translation>
    </message>
    <message>
        <source>Choose Another Folder…</source>
        <translation>Anderen Ordner wählen…</translation>
    </message>
    <message>
        <source>The PDF could not be saved in the folder “%@”. Choose another folder, or change the choices, and press OK.</source>
        <translation>Das PDF konnte nicht im Ordner „%@“ gespeichert werden. Wählen Sie einen anderen Ordner oder ändern Sie die Auswahl, und klicken Sie auf OK.</translation>
    </message>
    <message>
        <source>The password for “%@” is not right, so it cannot be converted.</source>
        <translation>Das Kennwort für „%@“ stimmt nicht, deshalb kann es nicht umgewandelt werden.</translation>
    </message>
    <message>
        <source>“%@” is protected by a password. Enter it to convert the document.</source>
        <translation>„%@“ ist durch ein Kennwort geschützt. Geben Sie es ein, um das Dokument umzuwandeln.</translation>
    </message>
    <message>
        <source>That password is not right. Try again.</source>
        <translation>Dieses Kennwort stimmt nicht. Versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Kennwort:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Kennwort</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Umwandeln</translation>
    </message>
</context>
</TS>
