// The mapping between vCard properties and contact fields.
#include "contacts/VCardFields.h"

#include "platform/OleDate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>

namespace contacts {
namespace {

// Turns a field index into a place in the card and a component there, by way of one constant
// table. Find looks for the property at that place among the card's own properties, and AddAt
// makes one when a write finds none. ReadContact walks the whole table, while WriteFieldText and
// WriteFieldDate each change one field. The name and the birthday take paths of their own, through
// ReadKey and WriteKey and through the date conversions. All state is in the card, and a pointer
// from Find must not be used after a property has been added, since the vector may have moved.
enum class Place {
    FormattedName,
    HomeAddress,
    WorkAddress,
    HomePhone,
    MobilePhone,
    HomeFax,
    WorkPhone,
    WorkFax,
    FirstEmail,
    SecondEmail,
    Birthday,
    Organization,
    Title,
    WebPage,
    Unmapped, // a phone of a kind that no field holds
};

// Fields that share a property differ just in the component: index 3 is {HomeAddress, 4}, the
// region of the home ADR, and index 13 is {Organization, 1}, the first unit of ORG.
struct FieldPlace {
    Place place;
    int component; // for structured values: the component the field holds
};

// ADR components: post office box, extended address, street, locality,
// region, postal code, country.
constexpr std::array<FieldPlace, FIELD_COUNT> kFieldPlaces = {{
    {Place::FormattedName, 0}, {Place::HomeAddress, 2},  {Place::HomeAddress, 3},
    {Place::HomeAddress, 4},   {Place::HomeAddress, 5},  {Place::HomeAddress, 6},
    {Place::HomePhone, 0},     {Place::MobilePhone, 0},  {Place::HomeFax, 0},
    {Place::FirstEmail, 0},    {Place::Birthday, 0},     {Place::Organization, 0},
    {Place::Title, 0},         {Place::Organization, 1}, {Place::WorkAddress, 2},
    {Place::WorkAddress, 3},   {Place::WorkAddress, 4},  {Place::WorkAddress, 5},
    {Place::WorkAddress, 6},   {Place::WorkPhone, 0},    {Place::WorkFax, 0},
    {Place::SecondEmail, 0},   {Place::WebPage, 0},
}};

// The least number of components an ADR is written with, so that setting just the street still
// gives an address of full length.
constexpr std::size_t kAddressComponents = 7;

// The order of the tests decides for a phone with several types: fax comes before cell, cell
// before home, and home before work. "HOME,CELL" is therefore the mobile phone, "HOME,WORK" the
// home phone, and a fax that is neither home nor work is Unmapped.
Place PhonePlace(const VCardProperty& phone) {
    const bool home = phone.HasType("home");
    const bool work = phone.HasType("work");
    if (phone.HasType("fax")) {
        return home ? Place::HomeFax : work ? Place::WorkFax : Place::Unmapped;
    }
    if (phone.HasType("cell")) {
        return Place::MobilePhone;
    }
    if (home) {
        return Place::HomePhone;
    }
    return work ? Place::WorkPhone : Place::Unmapped;
}

// Whether a property is of the kind that the place holds. Both e-mail places accept any EMAIL;
// Find tells them apart by order. An ADR marked both home and work counts as home alone, so that
// one property does not serve two places.
bool IsAt(const VCardProperty& property, Place place) {
    switch (place) {
    case Place::FormattedName:
        return property.name == "FN";
    case Place::HomeAddress:
        return property.name == "ADR" && property.HasType("home");
    case Place::WorkAddress:
        return property.name == "ADR" && property.HasType("work") && !property.HasType("home");
    case Place::HomePhone:
    case Place::MobilePhone:
    case Place::HomeFax:
    case Place::WorkPhone:
    case Place::WorkFax:
        return property.name == "TEL" && PhonePlace(property) == place;
    case Place::FirstEmail:
    case Place::SecondEmail:
        return property.name == "EMAIL";
    case Place::Birthday:
        return property.name == "BDAY";
    case Place::Organization:
        return property.name == "ORG";
    case Place::Title:
        return property.name == "TITLE";
    case Place::WebPage:
        return property.name == "URL";
    case Place::Unmapped:
        break;
    }
    return false;
}

// Returns the first match, or the second for SecondEmail; null when there is none. Properties of
// an embedded card have a depth of 2 or more and are passed over.
VCardProperty* Find(std::vector<VCardProperty>& properties, Place place) {
    int skip = place == Place::SecondEmail ? 1 : 0;
    for (VCardProperty& property : properties) {
        // The decrement must stay last: it then runs just for properties that match. For
        // SecondEmail skip starts at 1, the first EMAIL brings it to 0, and the next one is
        // returned.
        if (property.depth == 1 && IsAt(property, place) && skip-- == 0) {
            return &property;
        }
    }
    return nullptr;
}

// The cast lets a const card share the search above, which changes nothing; the result is const
// again.
const VCardProperty* Find(const CVCard& card, Place place) {
    return Find(const_cast<CVCard&>(card).Properties(), place);
}

// TYPE parameters as the card's version writes them.
std::vector<std::string> TypeParameters(const CVCard& card,
                                        std::initializer_list<const char*> types) {
    // For HOME and VOICE, 2.1 gives two bare parameters, "HOME" and "VOICE"; 3.0 gives the single
    // "TYPE=HOME,VOICE", and 4.0 "TYPE=home,voice".
    std::vector<std::string> parameters;
    if (card.Version() == "2.1") {
        parameters.assign(types.begin(), types.end());
        return parameters;
    }
    std::string list;
    for (const char* type : types) {
        std::string value = type;
        if (card.Version() == "4.0") {
            std::transform(value.begin(), value.end(), value.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        list += (list.empty() ? "" : ",") + value;
    }
    parameters.push_back("TYPE=" + list);
    return parameters;
}

// The types given here must lead IsAt back to the same place, or the next read would not find the
// property: HOME with FAX gives HomeFax in PhonePlace. The caller still has to set the value.
VCardProperty& AddAt(CVCard& card, Place place) {
    switch (place) {
    case Place::HomeAddress:
        return card.AddProperty("ADR", TypeParameters(card, {"HOME"}));
    case Place::WorkAddress:
        return card.AddProperty("ADR", TypeParameters(card, {"WORK"}));
    case Place::HomePhone:
        return card.AddProperty("TEL", TypeParameters(card, {"HOME", "VOICE"}));
    case Place::MobilePhone:
        return card.AddProperty("TEL", TypeParameters(card, {"CELL"}));
    case Place::HomeFax:
        return card.AddProperty("TEL", TypeParameters(card, {"HOME", "FAX"}));
    case Place::WorkPhone:
        return card.AddProperty("TEL", TypeParameters(card, {"WORK", "VOICE"}));
    case Place::WorkFax:
        return card.AddProperty("TEL", TypeParameters(card, {"WORK", "FAX"}));
    case Place::FirstEmail:
    case Place::SecondEmail:
        // INTERNET is an e-mail type of the older versions that 4.0 does not have, so a 4.0
        // address gets no type.
        return card.AddProperty("EMAIL", card.Version() == "4.0"
                                             ? std::vector<std::string>{}
                                             : TypeParameters(card, {"INTERNET"}));
    case Place::Birthday:
        return card.AddProperty("BDAY", {});
    case Place::Organization:
        return card.AddProperty("ORG", {});
    case Place::Title:
        return card.AddProperty("TITLE", {});
    case Place::WebPage:
        return card.AddProperty("URL", {});
    case Place::FormattedName:
    case Place::Unmapped:
        break;
    }
    return card.AddProperty("FN", {});
}

// Compares without regard to case, so VALUE=URI and VALUE=uri both count.
bool IsUri(const VCardProperty& property) {
    std::string value = property.Parameter("VALUE");
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "uri";
}

// Goes by name alone, for properties that need no type to tell them apart; null when the card
// itself has none.
VCardProperty* FindProperty(std::vector<VCardProperty>& properties, std::string_view name) {
    for (VCardProperty& property : properties) {
        if (property.depth == 1 && property.name == name) {
            return &property;
        }
    }
    return nullptr;
}

const VCardProperty* FindProperty(const CVCard& card, std::string_view name) {
    return FindProperty(const_cast<CVCard&>(card).Properties(), name);
}

// Builds a key in the device's order: N with Smith and John gives "Smith, John". When one of the
// two is empty the other stands alone, without a comma.
std::string NameFromStructuredName(const CVCard& card) {
    const VCardProperty* name = FindProperty(card, "N");
    if (!name) {
        return {};
    }
    std::vector<std::string> parts = card.Components(*name);
    // Makes both parts exist even when N has fewer, and drops the middle names, prefixes and
    // suffixes.
    parts.resize(2);
    if (!parts[0].empty() && !parts[1].empty()) {
        return parts[0] + ", " + parts[1];
    }
    return parts[0].empty() ? parts[1] : parts[0];
}

// A device key in its parts: "Family, Given" as the device sorts names, or
// "Given Family" as people write them; one word is a family name.
struct NameParts {
    std::string family;
    std::string given;
};

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // Text that is empty or all spaces ends here; substr would throw if it were given npos.
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The first comma decides: "Smith, John" has the family name Smith. Without a comma the last word
// is the family name, so "John Paul Smith" gives Smith and "John Paul".
NameParts SplitKey(const std::string& key) {
    const std::size_t comma = key.find(',');
    if (comma != std::string::npos) {
        return {Trimmed(std::string_view(key).substr(0, comma)),
                Trimmed(std::string_view(key).substr(comma + 1))};
    }
    const std::string name = Trimmed(key);
    const std::size_t space = name.rfind(' ');
    if (space == std::string::npos) {
        return {name, ""};
    }
    return {name.substr(space + 1), Trimmed(std::string_view(name).substr(0, space))};
}

// The name in the order people write it: "Given Family".
std::string DisplayName(const std::string& key) {
    // "Smith, John" becomes "John Smith". A name without a given part is returned alone, with no
    // space before it.
    const NameParts parts = SplitKey(key);
    return parts.given.empty() ? parts.family : parts.given + " " + parts.family;
}

// The device's own key, kept where it is not the display name, so that the
// device's sort order comes back unchanged.
constexpr std::string_view kDeviceKeyProperty = "X-KIVO-KEY";

// The key of a card: the device's key as long as the display name was not
// changed since it was written, else the display name.
std::string ReadKey(const CVCard& card) {
    const VCardProperty* formatted = FindProperty(card, "FN");
    if (!formatted) {
        return NameFromStructuredName(card);
    }
    const std::string display = card.Text(*formatted);
    const VCardProperty* deviceKey = FindProperty(card, kDeviceKeyProperty);
    if (deviceKey) {
        const std::string key = card.Text(*deviceKey);
        // With the key "Smith, John" and FN "John Smith" the two agree and the key is returned.
        // Once FN has been edited to "John Smythe" they differ, and the stale key is ignored.
        if (DisplayName(key) == display) {
            return key;
        }
    }
    return display;
}

// The display name, the structured name's family and given name, and the
// device's key where the display name does not say it.
void WriteKey(CVCard& card, const std::string& key) {
    const std::string display = DisplayName(key);
    VCardProperty* formatted = FindProperty(card.Properties(), "FN");
    card.SetText(formatted ? *formatted : card.AddProperty("FN", {}), display);
    const NameParts parts = SplitKey(key);
    // Looked up only now, because adding FN above may have moved the vector; the device's key
    // below is looked up late for the same reason.
    VCardProperty* name = FindProperty(card.Properties(), "N");
    std::vector<std::string> components =
        name ? card.Components(*name) : std::vector<std::string>{};
    // N has five components. Those after the first two keep what the card held, and a longer N is
    // not cut.
    components.resize(std::max<std::size_t>(components.size(), 5));
    components[0] = parts.family;
    components[1] = parts.given;
    card.SetComponents(name ? *name : card.AddProperty("N", {}), components);
    VCardProperty* deviceKey = FindProperty(card.Properties(), kDeviceKeyProperty);
    // A key such as "John Smith" is its own display name and needs no extra property; one left
    // from an earlier name is removed.
    if (display == key) {
        if (deviceKey) {
            card.RemoveProperty(*deviceKey);
        }
        return;
    }
    card.SetText(deviceKey ? *deviceKey : card.AddProperty(std::string(kDeviceKeyProperty), {}),
                 key);
}

// Reads 1980-05-17 and 19800517, with or without a time after a T. Everything it cannot read gives
// 0.0, the same value that stands for no birthday.
double ParseDate(std::string value) {
    if (value.starts_with("--")) {
        return 0.0; // a birthday without a year
    }
    const std::size_t t = value.find_first_of("Tt");
    std::string day = value.substr(0, t);
    std::string time = t == std::string::npos ? "" : value.substr(t + 1);
    std::erase(day, '-');
    std::erase(time, ':');
    unsigned year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    // With the hyphens gone a full date has eight digits; a shortened one such as 1980-05 has six
    // and is refused.
    if (day.size() != 8 || std::sscanf(day.c_str(), "%4u%2u%2u", &year, &month, &dayOfMonth) != 3) {
        return 0.0;
    }
    // 10:30 arrives as 1030 and leaves the seconds at 0. Less than four characters count as no
    // time, which is midnight. What follows the seconds, such as a zone, is not read.
    if (time.size() >= 4) {
        std::sscanf(time.c_str(), "%2u%2u%2u", &hour, &minute, &second);
    }
    SYSTEMTIME systemTime{};
    // WORD keeps just the low 16 bits, so the cap has to come before the cast: 65541 would
    // otherwise turn into a plausible 5.
    systemTime.wYear = static_cast<WORD>(std::min(year, 65535u));
    systemTime.wMonth = static_cast<WORD>(std::min(month, 65535u));
    systemTime.wDay = static_cast<WORD>(std::min(dayOfMonth, 65535u));
    systemTime.wHour = static_cast<WORD>(std::min(hour, 65535u));
    systemTime.wMinute = static_cast<WORD>(std::min(minute, 65535u));
    systemTime.wSecond = static_cast<WORD>(std::min(second, 65535u));
    double date = 0.0;
    return platform::SystemTimeToVariantTime(systemTime, date) ? date : 0.0;
}

// Address books that cannot store a date without a year write the year 1604,
// and some name the year they stand for in X-APPLE-OMIT-YEAR: either way the
// birthday has no year, which the device cannot hold.
constexpr unsigned kNoYear = 1604;

double BirthdayDate(const CVCard& card, const VCardProperty& birthday) {
    const std::string text = card.Text(birthday);
    const std::string omitted = birthday.Parameter("X-APPLE-OMIT-YEAR");
    // Compared as text before any parsing, which covers both 1604-05-17 and 16040517. The test for
    // an empty parameter is needed because every text starts with the empty string, and all
    // birthdays would be dropped.
    if (text.starts_with(std::to_string(kNoYear)) ||
        (!omitted.empty() && text.starts_with(omitted))) {
        return 0.0;
    }
    return ParseDate(text);
}

// Version 4.0 gets the basic form, 19800517T103000, the others the extended one,
// 1980-05-17T10:30:00; ParseDate reads both. A time of midnight is left out. An empty result means
// that the date could not be converted.
std::string FormatDate(const CVCard& card, double date) {
    SYSTEMTIME time{};
    if (!platform::VariantTimeToSystemTime(date, time)) {
        return {};
    }
    const bool basic = card.Version() == "4.0";
    const bool midnight = time.wHour == 0 && time.wMinute == 0 && time.wSecond == 0;
    char text[32];
    if (midnight) {
        std::snprintf(text, sizeof text, basic ? "%04u%02u%02u" : "%04u-%02u-%02u", time.wYear,
                      time.wMonth, time.wDay);
    } else {
        std::snprintf(text, sizeof text,
                      basic ? "%04u%02u%02uT%02u%02u%02u" : "%04u-%02u-%02uT%02u:%02u:%02u",
                      time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
    }
    return text;
}

} // namespace

// A card is a contact unless it says "group", in any case of letters; one without a kind, or with
// another kind, is a contact too.
bool IsContactCard(const CVCard& card) {
    for (const VCardProperty& property : card.Properties()) {
        if (property.depth != 1 ||
            (property.name != "KIND" && property.name != "X-ADDRESSBOOKSERVER-KIND")) {
            continue;
        }
        std::string kind = card.Text(property);
        std::transform(kind.begin(), kind.end(), kind.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (kind == "group") {
            return false;
        }
    }
    return true;
}

// Fills every field from the card without changing it. What the card does not have comes back as
// an empty text, or as 0.0 for the date.
VCardContact ReadContact(const CVCard& card) {
    VCardContact contact;
    for (int index = 0; index < FIELD_COUNT; ++index) {
        const FieldPlace where = kFieldPlaces[static_cast<std::size_t>(index)];
        const VCardProperty* property = Find(card, where.place);
        std::string& text = contact.texts[static_cast<std::size_t>(index)];
        // Tested before the check for a missing property: a card without FN can still take its
        // name from N.
        if (where.place == Place::FormattedName) {
            text = ReadKey(card);
        } else if (where.place == Place::Birthday) {
            contact.date = property ? BirthdayDate(card, *property) : 0.0;
        } else if (!property) {
            text.clear();
        } else if (where.place == Place::HomeAddress || where.place == Place::WorkAddress ||
                   where.place == Place::Organization) {
            const std::vector<std::string> parts = card.Components(*property);
            // A card may hold fewer components than the field asks for: an ORG with just a company
            // name has one, and index 13 then reads as empty.
            text = static_cast<std::size_t>(where.component) < parts.size()
                       ? parts[static_cast<std::size_t>(where.component)]
                       : "";
        } else {
            text = card.Text(*property);
            // A phone written as a URI, such as tel:+15550100, loses its scheme here, and
            // WriteFieldText puts it back. A URI of another scheme stays whole.
            if (IsUri(*property) && text.starts_with("tel:")) {
                text.erase(0, 4);
            }
        }
    }
    return contact;
}

void WriteFieldText(CVCard& card, int index, const std::string& text) {
    // An index outside the table makes at() throw; a negative one becomes a huge number in the
    // cast and throws as well.
    const FieldPlace where = kFieldPlaces.at(static_cast<std::size_t>(index));
    if (where.place == Place::Birthday) {
        return;
    }
    VCardProperty* property = Find(card.Properties(), where.place);
    if (where.place == Place::FormattedName) {
        WriteKey(card, text);
        return;
    }
    // Clearing a field that the card does not have must not add an empty property.
    if (!property && text.empty()) {
        return;
    }
    if (!property) {
        property = &AddAt(card, where.place);
    }
    if (where.place == Place::HomeAddress || where.place == Place::WorkAddress ||
        where.place == Place::Organization) {
        // The components are read first and all written back, so that those no field holds, such
        // as the post office box, survive.
        std::vector<std::string> parts = card.Components(*property);
        const std::size_t least = where.place == Place::Organization ? 1 : kAddressComponents;
        // Never shrinks the list. Setting index 13 on an ORG with one component gives max(1, 1, 2)
        // = 2.
        parts.resize(
            std::max({parts.size(), least, static_cast<std::size_t>(where.component) + 1}));
        parts[static_cast<std::size_t>(where.component)] = text;
        // The property goes only when its last component is emptied; clearing the street alone
        // keeps the city.
        if (std::all_of(parts.begin(), parts.end(),
                        [](const std::string& p) { return p.empty(); })) {
            card.RemoveProperty(*property);
        } else {
            card.SetComponents(*property, parts);
        }
        return;
    }
    if (text.empty()) {
        card.RemoveProperty(*property);
    } else if (where.place == Place::WebPage) {
        // A web address is not escaped text: it goes in as given, so that a comma or semicolon in
        // it gets no backslash.
        card.SetRawValue(*property, text);
    } else if (IsUri(*property)) {
        card.SetRawValue(*property, "tel:" + text);
    } else {
        card.SetText(*property, text);
    }
}

// A date that FormatDate cannot write leaves the text empty and is treated like 0.0.
void WriteFieldDate(CVCard& card, double date) {
    VCardProperty* birthday = Find(card.Properties(), Place::Birthday);
    const std::string text = date == 0.0 ? "" : FormatDate(card, date);
    if (text.empty()) {
        if (birthday) {
            card.RemoveProperty(*birthday);
        }
        return;
    }
    if (!birthday) {
        birthday = &AddAt(card, Place::Birthday);
    }
    // The old VALUE may name a type that the new text no longer has, for instance a plain date
    // where a time is now written. The other parameters stay.
    std::erase_if(birthday->parameters, [](const VCardParameter& p) { return p.name == "VALUE"; });
    card.SetRawValue(*birthday, text);
}

} // namespace contacts
