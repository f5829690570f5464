<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The sample German language library. Messages are addressed by string id;
     the web address (159) is a setting and is left to the built-in default. -->
<TS version="2.1" language="de_DE">
<context>
    <name></name>
    <message id="102">
        <source></source>
        <translation>Kivo Transfer</translation>
    </message>
    <message id="103">
        <source></source>
        <translation>Beenden</translation>
    </message>
    <message id="104">
        <source></source>
        <translation>Fenster anzeigen</translation>
    </message>
    <message id="105">
        <source></source>
        <translation>Fenster ausblenden</translation>
    </message>
    <message id="106">
        <source></source>
        <translation>MP3</translation>
    </message>
    <message id="108">
        <source></source>
        <translation>Kivo Online</translation>
    </message>
    <message id="109">
        <source></source>
        <translation>Info</translation>
    </message>
    <message id="110">
        <source></source>
        <translation>Bilder</translation>
    </message>
    <message id="111">
        <source></source>
        <translation>Videos</translation>
    </message>
    <message id="112">
        <source></source>
        <translation>Kontakte</translation>
    </message>
    <message id="113">
        <source></source>
        <translation>Umbenennen</translation>
    </message>
    <message id="114">
        <source></source>
        <translation>Löschen</translation>
    </message>
    <message id="115">
        <source></source>
        <translation>Abbrechen</translation>
    </message>
    <message id="116">
        <source></source>
        <translation>Neuer Ordner</translation>
    </message>
    <message id="119">
        <source></source>
        <translation>Start</translation>
    </message>
    <message id="124">
        <source></source>
        <translation>Name</translation>
    </message>
    <message id="125">
        <source></source>
        <translation>Größe</translation>
    </message>
    <message id="126">
        <source></source>
        <translation>Geändert am</translation>
    </message>
    <message id="127">
        <source></source>
        <translation>Neuer Ordner</translation>
    </message>
    <message id="128">
        <source></source>
        <translation>Bitte wählen Sie zuerst eine Datei aus.</translation>
    </message>
    <message id="129">
        <source></source>
        <translation>Umbenennen fehlgeschlagen</translation>
    </message>
    <message id="130">
        <source></source>
        <translation>Möchten Sie die Dateien wirklich endgültig löschen?</translation>
    </message>
    <message id="133">
        <source></source>
        <translation>Möchten Sie die Übertragung wirklich abbrechen?</translation>
    </message>
    <message id="134">
        <source></source>
        <translation>%s existiert bereits. Überschreiben?</translation>
    </message>
    <message id="135">
        <source></source>
        <translation>%d Dateien existieren bereits. Überschreiben?</translation>
    </message>
    <message id="136">
        <source></source>
        <translation>Nicht genügend Speicherplatz am Ziel für die Übertragung.</translation>
    </message>
    <message id="137">
        <source></source>
        <translation>Synchronisierung erfolgreich.</translation>
    </message>
    <message id="138">
        <source></source>
        <translation>Synchronisierung fehlgeschlagen.</translation>
    </message>
    <message id="139">
        <source></source>
        <translation>Mit dieser Outlook-Version können keine Daten synchronisiert werden. Bitte verwenden Sie Outlook 2000 oder neuer.</translation>
    </message>
    <message id="140">
        <source></source>
        <translation>Ihr Mobilgerät war mit einem neuen PC verbunden. Möchten Sie mit diesem neuen PC synchronisieren und alle bisherigen Daten auf dem Mobilgerät löschen? </translation>
    </message>
    <message id="141">
        <source></source>
        <translation>Gerät ist nicht verbunden.</translation>
    </message>
    <message id="142">
        <source></source>
        <translation>Diese Einträge nicht synchronisieren</translation>
    </message>
    <message id="143">
        <source></source>
        <translation>Einträge des Desktops ersetzen die des Mobilgeräts</translation>
    </message>
    <message id="148">
        <source></source>
        <translation>Kivo Transfer Version</translation>
    </message>
    <message id="149">
        <source></source>
        <translation>USB-Version</translation>
    </message>
    <message id="150">
        <source></source>
        <translation>0.0.0.21</translation>
    </message>
    <message id="151">
        <source></source>
        <translation>Freier Speicher</translation>
    </message>
    <message id="152">
        <source></source>
        <translation>PC</translation>
    </message>
    <message id="153">
        <source></source>
        <translation>Kivo-Gerät</translation>
    </message>
    <message id="1700">
        <source></source>
        <translation>Erfolgreich.</translation>
    </message>
    <message id="1701">
        <source></source>
        <translation>Die Datei(en) können nicht übertragen werden – bitte prüfen Sie die Speicherkarte.</translation>
    </message>
    <message id="1702">
        <source></source>
        <translation>Ändern nicht möglich – bitte prüfen Sie die Speicherkarte.</translation>
    </message>
    <message id="1703">
        <source></source>
        <translation>Neuer Ordner kann nicht erstellt werden – bitte prüfen Sie die Speicherkarte.</translation>
    </message>
    <message id="1704">
        <source></source>
        <translation>Die Datei(en) können nicht gelöscht werden – bitte prüfen Sie die Speicherkarte.</translation>
    </message>
    <message id="1706">
        <source></source>
        <translation>Konflikt</translation>
    </message>
    <message id="1707">
        <source></source>
        <translation>Kontakte synchronisieren</translation>
    </message>
    <message id="1708">
        <source></source>
        <translation>Synchronisiert die Kontakte Ihres Mobilgeräts mit</translation>
    </message>
    <message id="1709">
        <source></source>
        <translation>Microsoft Outlook</translation>
    </message>
    <message id="1710">
        <source></source>
        <translation>Bei einem Konflikt (ein Eintrag auf Mobilgerät und Desktop zugleich)</translation>
    </message>
    <message id="1711">
        <source></source>
        <translation> </translation>
    </message>
    <message id="1712">
        <source></source>
        <translation>Gerät ist verbunden.</translation>
    </message>
    <message id="1750">
        <source></source>
        <translation>%1 wurde nicht kopiert: %2%3.</translation>
    </message>
    <message id="1751">
        <source></source>
        <translation>%1 kopiert, %2 übersprungen, %3 nicht kopiert:</translation>
    </message>
    <message id="1752">
        <source></source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message id="1753">
        <source></source>
        <translation>der Name ist zu lang oder auf dem PC nicht erlaubt</translation>
    </message>
    <message id="1754">
        <source></source>
        <translation>der Name ist zu lang oder auf dem Gerät nicht erlaubt</translation>
    </message>
    <message id="1755">
        <source></source>
        <translation>es ist kein Platz mehr frei</translation>
    </message>
    <message id="1756">
        <source></source>
        <translation>die Speicherkarte ist schreibgeschützt</translation>
    </message>
    <message id="1757">
        <source></source>
        <translation>das Gerät antwortet nicht mehr</translation>
    </message>
    <message id="1758">
        <source></source>
        <translation>das Gerät hat es abgelehnt</translation>
    </message>
    <message id="1759">
        <source></source>
        <translation>die Datei ist schreibgeschützt</translation>
    </message>
    <message id="1760">
        <source></source>
        <translation>schon vorhanden (gleiche Größe und Zeit)</translation>
    </message>
    <message id="1761">
        <source></source>
        <translation>abgebrochen</translation>
    </message>
    <message id="1762">
        <source></source>
        <translation>es ist nicht mehr vorhanden</translation>
    </message>
    <message id="1763">
        <source></source>
        <translation>die Kopie weicht vom Original ab (SHA-256-Prüfung)</translation>
    </message>
    <message id="1764">
        <source></source>
        <translation> (Gerätecode %1)</translation>
    </message>
    <message id="1765">
        <source></source>
        <translation>%1 wurde nicht umbenannt: %2%3.</translation>
    </message>
    <message id="1766">
        <source></source>
        <translation>%1 wurde nicht gelöscht: %2%3.</translation>
    </message>
    <message id="1767">
        <source></source>
        <translation>Der Ordner %1 wurde nicht angelegt: %2%3.</translation>
    </message>
    <message id="1768">
        <source></source>
        <translation>Vorhandene überspringen (%1)</translation>
    </message>
    <message id="1769">
        <source></source>
        <translation>Datei %1 von %2: %3, %4 von %5, %6/s, noch %7</translation>
    </message>
    <message id="1770">
        <source></source>
        <translation>Abgebrochen.</translation>
    </message>
    <message id="1771">
        <source></source>
        <translation>der Ordner ist nicht mehr vorhanden (bitte die Speicherkarte prüfen)</translation>
    </message>
    <message id="1772">
        <source></source>
        <translation>Nicht gelöscht wurden:</translation>
    </message>
    <message id="1773">
        <source></source>
        <translation>die Datei auf dem PC lässt sich nicht lesen oder schreiben</translation>
    </message>
    <message id="1774">
        <source></source>
        <translation>der Name ist schon vergeben</translation>
    </message>
</context>
</TS>
