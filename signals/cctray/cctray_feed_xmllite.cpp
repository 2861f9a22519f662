// The cctray feed read by Windows' own XML reader (XmlLite). xmllite.dll is
// loaded at the first feed read, from the system folder only: a program that
// follows no feed never loads it.
#include "signals/cctray/cctray_feed.h"

#include "signals/cctray/cctray_project.h"
#include "text/wide_text.h"

#include <objidl.h>
#include <shlwapi.h>
#include <windows.h>
#include <xmllite.h>

#include <memory>
#include <string>
#include <utility>

namespace tavirel::sources {
namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
using CreateInputFunction = HRESULT(WINAPI*)(IUnknown*, IMalloc*, LPCWSTR, BOOL, LPCWSTR, IXmlReaderInput**);

struct XmlLite {
    CreateXmlReaderFunction createReader = nullptr;
    CreateInputFunction createInput = nullptr;
};

// COM's own reference counting, as an owner.
template <typename Interface>
struct Release {
    void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using Com = std::unique_ptr<Interface, Release<Interface>>;

const XmlLite& xmlLite() {
    static const XmlLite functions = [] {
        XmlLite found;
        const HMODULE library = ::LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr) return found;
        found.createReader = reinterpret_cast<CreateXmlReaderFunction>(
            reinterpret_cast<void*>(::GetProcAddress(library, "CreateXmlReader")));
        found.createInput = reinterpret_cast<CreateInputFunction>(
            reinterpret_cast<void*>(::GetProcAddress(library, "CreateXmlReaderInputWithEncodingName")));
        return found;
    }();
    return functions;
}

CctrayParse refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

std::string utf8(const wchar_t* wide, UINT length) {
    return text::utf8Text(std::wstring_view(wide, length));
}

std::optional<std::string> attribute(IXmlReader& reader, const wchar_t* name) {
    if (reader.MoveToAttributeByName(name, nullptr) != S_OK) return std::nullopt;
    const wchar_t* value = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetValue(&value, &length))) return std::nullopt;
    return utf8(value, length);
}

std::string localName(IXmlReader& reader) {
    const wchar_t* name = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetLocalName(&name, &length))) return {};
    return utf8(name, length);
}

std::string notXml(IXmlReader& reader, HRESULT result) {
    UINT line = 0;
    (void)reader.GetLineNumber(&line);
    char code[16];
    (void)std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return "not XML: line " + std::to_string(line) + ": XmlLite error " + code;
}

// The deepest a feed nests is three (Projects, Project, its messages).
constexpr LONG_PTR kDeepest = 32;

}  // namespace

CctrayParse parseCctray(std::string_view text) {
    const FeedText decoded = cctray::feedText(text);
    if (!decoded.text) return refused(decoded.error);
    const XmlLite& xml = xmlLite();
    if (xml.createReader == nullptr || xml.createInput == nullptr)
        return refused("cannot read XML: xmllite.dll did not load");
    const Com<IStream> stream(::SHCreateMemStream(reinterpret_cast<const BYTE*>(decoded.text->data()),
                                                  static_cast<UINT>(decoded.text->size())));
    if (!stream) return refused("cannot read XML: out of memory");
    IXmlReader* made = nullptr;
    if (FAILED(xml.createReader(__uuidof(IXmlReader), reinterpret_cast<void**>(&made), nullptr)) ||
        made == nullptr)
        return refused("cannot read XML: XmlLite did not start");
    const Com<IXmlReader> reader(made);
    // The text is UTF-8 now, whatever its declaration says (as tinyxml2
    // takes it): not a hint, the encoding.
    IXmlReaderInput* input = nullptr;
    if (FAILED(xml.createInput(stream.get(), nullptr, L"utf-8", FALSE, nullptr, &input)) || input == nullptr)
        return refused("cannot read XML");
    const Com<IUnknown> ownedInput(input);
    // No document type: no entity of the feed's own can expand, and no
    // answer makes the reader fetch anything.
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    reader->SetProperty(XmlReaderProperty_MaxElementDepth, kDeepest);
    if (FAILED(reader->SetInput(input))) return refused("cannot read XML");

    bool rootSeen = false;
    std::vector<Project> projects;
    XmlNodeType type = XmlNodeType_None;
    for (;;) {
        const HRESULT result = reader->Read(&type);
        if (result == S_FALSE) break;
        if (FAILED(result)) return refused(notXml(*reader, result));
        if (type != XmlNodeType_Element) continue;
        UINT depth = 0;
        (void)reader->GetDepth(&depth);
        if (depth == 0) {
            rootSeen = true;
            if (const std::string name = localName(*reader); name != "Projects")
                return refused(cctray::wrongRoot(name));
            continue;
        }
        if (depth != 1 || localName(*reader) != "Project") continue;
        UINT line = 0;
        (void)reader->GetLineNumber(&line);
        const std::optional<std::string> name = attribute(*reader, L"name");
        const std::optional<std::string> activity = attribute(*reader, L"activity");
        const std::optional<std::string> status = attribute(*reader, L"lastBuildStatus");
        (void)reader->MoveToElement();
        cctray::ProjectRead read = cctray::readProject({static_cast<long>(line), name, activity, status});
        if (!read.project) return refused(std::move(read.error));
        projects.push_back(std::move(*read.project));
    }
    if (!rootSeen) return refused("not XML: no element");
    return {std::move(projects), {}};
}

}  // namespace tavirel::sources
