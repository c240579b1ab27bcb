#pragma once
// Qt's own texts (the buttons of question boxes, the labels of file and folder dialogs) in
// Japanese whatever the desktop's language, as every other text of the program is Japanese.
// Qt's catalogue comes from the system; the program's own table answers for whatever the
// catalogue lacks, or for all of it where the catalogue is not installed.
#include <QObject>
#include <QString>
#include <memory>

class QTranslator;

class TJapaneseQtTexts : public QObject
{
public:
    // Installs both into the running application; they are removed again on destruction.
    explicit TJapaneseQtTexts(const QString& CatalogFolder = SystemCatalogFolder());
    ~TJapaneseQtTexts();

    // Qt's catalogue was found in the folder and installed.
    bool CatalogLoaded() const { return FCatalogLoaded; }

    static QString SystemCatalogFolder();

protected:
    // Gives every file dialog Japanese size and date columns as it is shown: Qt writes
    // them in the desktop's language, not through the catalogue.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<QTranslator> FOwnTexts;
    std::unique_ptr<QTranslator> FCatalog;
    bool FCatalogLoaded = false;
};
