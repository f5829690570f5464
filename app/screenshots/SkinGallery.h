// Renders the skin's windows into PNG files, so the look can be checked without a
// display: the message box with each background and button set, and a sample page.
#pragma once

#include <QString>
#include <QStringList>

// Writes the PNG files into folder dir (created if missing); answers the names of
// the files written, empty when one could not be written.
QStringList RenderSkinGallery(const QString& dir);
