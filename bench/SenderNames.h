#pragma once

// Names the senders of a capture from an address book of `cards` cards, `senders` of them new:
// the time and CPU of the pass, the file's readings and the memory, beside the same pass with no
// address book and the old way of reading the file again for every new sender (timed on a few).
namespace tarvo::bench {
void measureSenderNames(int cards, int senders);
} // namespace tarvo::bench
