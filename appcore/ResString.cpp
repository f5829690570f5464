// Loading a text by id. The loader cuts what does not fit its buffer, so a text
// that fills the buffer is loaded again into ever larger buffers until it fits.
#include "appcore/ResString.h"

#include "appcore/LanguageLibrary.h"
#include "appcore/StringModule.h"

#include <vector>

namespace {

constexpr int kFirstBuffer = 256;
constexpr int kBufferStep = 256;

} // namespace

bool CResString::Load(unsigned id) {
    return LoadFrom(g_stringModule ? *g_stringModule : CStringModule::Own(), id);
}

bool CResString::LoadFrom(const CStringModule& module, unsigned id) {
    std::vector<QChar> buffer(kFirstBuffer);
    int count = module.LoadString(id, buffer.data(), kFirstBuffer);
    if (count > kFirstBuffer - 2) {
        for (int size = kFirstBuffer + kBufferStep;; size += kBufferStep) {
            buffer.resize(size);
            count = module.LoadString(id, buffer.data(), size);
            if (count <= size - 2) {
                break;
            }
        }
    }
    m_text = QString(buffer.data(), count);
    return count > 0;
}

QString LoadResString(unsigned id) {
    CResString text;
    text.Load(id);
    return text;
}
