// The two kinds of string module: the program's own table, compiled in, and a
// language library, an id-based Qt translation file.
#include "appcore/StringModule.h"

#include "resources/Resources.h"

#include <QFile>
#include <QTranslator>
#include <algorithm>

namespace {

class COwnStrings final : public CStringModule {
protected:
    QString Find(unsigned id) const override {
        const char* text = BuiltinString(id);
        return text ? QString::fromUtf8(text) : QString();
    }
};

class CLanguageLibrary final : public CStringModule {
public:
    // The translator reads the file's bytes in place, so they are kept with it.
    bool Open(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        m_data = file.readAll();
        return m_translator.load(reinterpret_cast<const uchar*>(m_data.constData()),
                                 static_cast<int>(m_data.size()));
    }

protected:
    QString Find(unsigned id) const override {
        return m_translator.translate("", QByteArray::number(id).constData());
    }

private:
    QByteArray m_data;
    QTranslator m_translator;
};

} // namespace

int CStringModule::LoadString(unsigned id, QChar* buffer, int size) const {
    if (size <= 0) {
        return 0;
    }
    const QString text = Find(id);
    const int count = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::copy_n(text.constData(), count, buffer);
    buffer[count] = QChar();
    return count;
}

const CStringModule& CStringModule::Own() {
    static const COwnStrings own;
    return own;
}

std::unique_ptr<CStringModule> CStringModule::LoadLibrary(const QString& path) {
    auto library = std::make_unique<CLanguageLibrary>();
    if (!library->Open(path)) {
        return nullptr;
    }
    return library;
}
