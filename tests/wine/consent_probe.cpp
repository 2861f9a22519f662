// Writes the capability-access records as Windows does when a program starts
// and stops using the camera or the microphone, for the on-air tests and the
// benchmark. It stays up and takes one command a line on stdin, so a write
// costs no program start (or, given as its arguments, one command alone):
//
//   use CAPABILITY APP     LastUsedTimeStart = now, LastUsedTimeStop = 0
//   stop CAPABILITY APP    LastUsedTimeStop = now
//   delete CAPABILITY      deletes that capability's key with all its records
//   forget                 deletes the whole ConsentStore key
//   read-deleted CAPABILITY
//                          opens that capability's key, deletes it with all
//                          its records, then reads the records through the
//                          handle still open, with the program's own reader,
//                          as its watch may read a key deleted meanwhile:
//                          "ok idle" or "ok in use"
//
// CAPABILITY is the key's name (webcam, microphone); APP the rest of the line,
// e.g. "Microsoft.WindowsCamera_8wekyb3d8bbwe" or
// "NonPackaged\C:#Program Files#Meet#meet.exe". Answers "ok" or "error N"
// once the values are written.
#include "shell/on_air/consent_store.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const wchar_t* const kConsentStore =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore";

using tavirel::on_air::UniqueKey;

std::wstring wide(const std::string& text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(length > 0 ? length - 1 : 0, L'\0');
    if (length > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), length);
    return out;
}

std::uint64_t now() {
    FILETIME time;
    ::GetSystemTimeAsFileTime(&time);
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

LSTATUS writeTime(HKEY key, const wchar_t* name, std::uint64_t value) {
    return ::RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LSTATUS record(const std::string& capability, const std::string& app, bool inUse) {
    const std::wstring path = std::wstring(kConsentStore) + L"\\" + wide(capability) + L"\\" + wide(app);
    HKEY raw = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       &raw, nullptr);
    if (status != ERROR_SUCCESS) return status;
    const UniqueKey key(raw);
    if (!inUse) return writeTime(key.get(), L"LastUsedTimeStop", now());
    status = writeTime(key.get(), L"LastUsedTimeStart", now());
    return status == ERROR_SUCCESS ? writeTime(key.get(), L"LastUsedTimeStop", 0) : status;
}

// A key that is not there is deleted already.
LSTATUS deleteTree(const std::wstring& path) {
    const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// The key deleted between the open and the read, so the reader meets it
// deleted at its first step.
LSTATUS readDeleted(const std::wstring& path, bool& inUse) {
    HKEY raw = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &raw);
    if (status != ERROR_SUCCESS) return status;
    const UniqueKey key(raw);
    if (const LSTATUS deleted = ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()); deleted != ERROR_SUCCESS)
        return deleted;
    inUse = tavirel::on_air::recordsSayInUse(key.get());
    return ERROR_SUCCESS;
}

LSTATUS carryOut(const std::string& line, std::string& answer) {
    const auto firstSpace = line.find(' ');
    const std::string verb = line.substr(0, firstSpace);
    if (verb == "forget") return deleteTree(kConsentStore);
    if (verb == "read-deleted" && firstSpace != std::string::npos) {
        bool inUse = false;
        const LSTATUS status =
            readDeleted(std::wstring(kConsentStore) + L"\\" + wide(line.substr(firstSpace + 1)), inUse);
        answer = inUse ? "ok in use" : "ok idle";
        return status;
    }
    if (verb == "delete" && firstSpace != std::string::npos) {
        return deleteTree(std::wstring(kConsentStore) + L"\\" + wide(line.substr(firstSpace + 1)));
    }
    const auto secondSpace = firstSpace == std::string::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if ((verb != "use" && verb != "stop") || secondSpace == std::string::npos) return ERROR_INVALID_PARAMETER;
    return record(line.substr(firstSpace + 1, secondSpace - firstSpace - 1), line.substr(secondSpace + 1),
                  verb == "use");
}

// Carries out one command and says how it went.
bool reply(const std::string& line) {
    std::string answer = "ok";
    const LSTATUS status = carryOut(line, answer);
    if (status == ERROR_SUCCESS)
        std::printf("%s\n", answer.c_str());
    else
        std::printf("error %ld\n", static_cast<long>(status));
    std::fflush(stdout);
    return status == ERROR_SUCCESS;
}

}  // namespace

// With arguments, they are one command, carried out alone (exit status 0 when
// it went through): a caller can then bound the time it waits for it.
int main(int argc, char** argv) {
    if (argc > 1) {
        std::string line = argv[1];
        for (int i = 2; i < argc; ++i) line += std::string(" ") + argv[i];
        return reply(line) ? 0 : 1;
    }
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) (void)reply(line);
    }
    return 0;
}
