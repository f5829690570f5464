// Opening the address book for a dry run: the source is told first, so that
// it keeps nothing of its own either.
#include "contacts/DryRunContactSource.h"

namespace contacts {

IContactSource::OpenResult CDryRunContactSource::Open() {
    m_source.SetDryRun(true);
    return m_source.Open();
}

} // namespace contacts
