#include "SenderNames.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "AllocationCount.h"
#include "Platform/Contacts/LinuxContactStore.h"
#include "Platform/Contacts/VCard.h"
#include "Support/TemporaryFolder.h"
#include "TarvoBase/RegularFile.h"
#include "TarvoBase/Text.h"
#include "TarvoCore/Messages/ContactDirectory.h"

namespace tarvo::bench {
namespace {

namespace fs = std::filesystem;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double statusMebibytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stod(line.substr(std::string(field).size() + 1)) / 1024;
    }
    return 0;
}

void startPeakOver() { std::ofstream("/proc/self/clear_refs") << "5"; }

// About 200 bytes a card, as an export without photos: a name, an address and two numbers.
void writeAddressBook(const fs::path& file, int cards) {
    std::ofstream out(file, std::ios::binary);
    for (int card = 0; card < cards; ++card) {
        out << fmt::format("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person{0};Given{0};;;\r\nFN:Given{0} Person{0}\r\n"
                           "EMAIL;TYPE=INTERNET:given{0}@example.com\r\nTEL;TYPE=CELL:+1 (415) {1:03}-{2:04}\r\n"
                           "TEL;TYPE=HOME:+44 20 {1:04} {2:04}\r\nNOTE:met at the {0}th meeting\r\nEND:VCARD\r\n",
                           card, card / 10000, card % 10000);
    }
}

// Every third a number in the book, every third an address in it, the rest in no card.
std::vector<std::string> newSenders(int senders, int cards) {
    std::vector<std::string> handles;
    for (int i = 0; i < senders; ++i) {
        const int card = static_cast<int>((static_cast<long long>(i) * 7919) % std::max(cards, 1));
        if (i % 3 == 0) handles.push_back(fmt::format("+1 415 {:03} {:04}", card / 10000, card % 10000));
        else if (i % 3 == 1) handles.push_back(fmt::format("Given{}@Example.com", card));
        else handles.push_back(fmt::format("+1 212 555 {:04}", i % 10000));
    }
    return handles;
}

struct Pass {
    double seconds = 0;
    double cpu = 0;
    int named = 0;
};

template <class Name>
Pass timed(const std::vector<std::string>& handles, Name name) {
    Pass pass;
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& handle : handles) pass.named += name(handle) ? 1 : 0;
    pass.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pass.cpu = cpuSeconds() - cpuBefore;
    return pass;
}

// What each query cost before the cards were kept: the file read and parsed, then every card
// looked at.
bool namedTheOldWay(const fs::path& file, const std::string& handle) {
    const std::vector<VCard> cards = VCard::parse(RegularFile::read(file, LinuxContactStore::readLimit));
    const bool byAddress = handle.find('@') != std::string::npos;
    const std::string wanted = byAddress ? Text::lowercased(handle) : Text::decimalDigits(handle);
    return std::any_of(cards.begin(), cards.end(), [&](const VCard& card) {
        const auto& values = byAddress ? card.emailAddresses : card.phoneNumbers;
        return std::any_of(values.begin(), values.end(), [&](const std::string& value) {
            if (byAddress) return Text::lowercased(Text::trimmingWhitespaceAndNewlines(value)) == wanted;
            const std::string digits = Text::decimalDigits(value);
            return digits.size() >= 10 && wanted.size() >= 10 && digits.substr(digits.size() - 10) ==
                                                                      wanted.substr(wanted.size() - 10);
        });
    });
}

} // namespace

void measureSenderNames(int cards, int senders) {
    testing::TemporaryFolder folder;
    const fs::path book = folder / "contacts.vcf";
    writeAddressBook(book, cards);
    // A file written within the file system's last ticks is read again until its times can tell a
    // change; an address book exported earlier is not.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::vector<std::string> handles = newSenders(senders, cards);
    fmt::print("address book of {} cards: {:.1f} MiB; {} new senders\n", cards,
               static_cast<double>(fs::file_size(book)) / (1 << 20), handles.size());

    ContactDirectory without(std::make_shared<LinuxContactStore>(folder / "none.vcf"));
    const Pass bare = timed(handles, [&](const std::string& handle) { return without.name(handle); });

    const double baseMiB = statusMebibytes("VmRSS:");
    const std::int64_t liveBefore = liveBytes.load();
    const std::size_t heapFreeBefore = mallinfo2().fordblks;
    startPeakOver();
    const auto store = std::make_shared<LinuxContactStore>(book);
    ContactDirectory directory(store);
    const auto name = [&](const std::string& handle) { return directory.name(handle); };
    const Pass first = timed({handles.front()}, name);
    const std::vector<std::string> others(handles.begin() + 1, handles.end());
    const Pass kept = timed(others, name);
    const double peakMiB = statusMebibytes("VmHWM:");
    const double heldMiB = statusMebibytes("VmRSS:");
    const double liveMiB = static_cast<double>(liveBytes.load() - liveBefore) / (1 << 20);
    const double heapFreeMiB =
        (static_cast<double>(mallinfo2().fordblks) - static_cast<double>(heapFreeBefore)) / (1 << 20);

    const std::size_t sampled = std::min<std::size_t>(handles.size(), 10);
    const std::vector<std::string> sample(handles.begin(), handles.begin() + static_cast<long>(sampled));
    const Pass old = timed(sample, [&](const std::string& handle) { return namedTheOldWay(book, handle); });
    const double oldPerSender = old.cpu / static_cast<double>(sampled);

    fmt::print("| naming {} new senders | wall | CPU | named | file readings | memory: base, peak, held after |\n",
               handles.size());
    fmt::print("|---|---|---|---|---|---|\n");
    fmt::print("| no address book | {:.3f} s | {:.3f} s | {} | 0 | — |\n", bare.seconds, bare.cpu, bare.named);
    fmt::print("| read again for every new sender (as before; {} timed) | {:.0f} s, {:.3f} s a sender | {:.0f} s | — | {} "
               "| — |\n",
               sampled, old.seconds / static_cast<double>(sampled) * static_cast<double>(handles.size()),
               old.seconds / static_cast<double>(sampled), oldPerSender * static_cast<double>(handles.size()),
               handles.size());
    fmt::print("| cards kept until the file changes (now) | {:.3f} s: the first sender {:.3f} s (the reading), the {} "
               "others {:.3f} s | {:.3f} s | {} | {} | {:.1f}, {:.1f}, {:.1f} MiB |\n",
               first.seconds + kept.seconds, first.seconds, others.size(), kept.seconds, first.cpu + kept.cpu,
               first.named + kept.named, store->readings(), baseMiB, peakMiB, heldMiB);
    fmt::print("held once the senders are named: {:.1f} MiB more resident than before the book was read, of which "
               "{:.1f} MiB allocated and still in use (the cards kept, the names found), and {:.1f} MiB freed but kept "
               "by the allocator in its heap\n",
               heldMiB - baseMiB, liveMiB, heapFreeMiB);
}

} // namespace tarvo::bench
