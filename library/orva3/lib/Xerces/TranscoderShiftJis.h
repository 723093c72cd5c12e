#pragma once
// The parser library's transcoder for Shift_JIS, built on the system's own
// code page 932 table. Registered under the usual Shift_JIS names, it reads
// and writes the system's XML files; the library's built-in table (ICU's)
// lacks part of ours and maps some codes differently, so a file it wrote
// would not read back as the same bytes.
#include <xercesc/util/TransService.hpp>

namespace orva3::lib {

class TranscoderShiftJis : public xercesc::XMLTranscoder {
public:
    TranscoderShiftJis(const XMLCh* encodingName, XMLSize_t blockSize,
                       xercesc::MemoryManager* manager);
    ~TranscoderShiftJis() override;

    // A byte sequence without a character reads as U+FFFD; a lead byte at the
    // end of the data waits for the next block.
    XMLSize_t transcodeFrom(const XMLByte* srcData, XMLSize_t srcCount, XMLCh* toFill,
                            XMLSize_t maxChars, XMLSize_t& bytesEaten,
                            unsigned char* charSizes) override;
    // A character without a code throws (UnRep_Throw) or becomes '?'.
    XMLSize_t transcodeTo(const XMLCh* srcData, XMLSize_t srcCount, XMLByte* toFill,
                          XMLSize_t maxBytes, XMLSize_t& charsEaten,
                          UnRepOpts options) override;
    bool canTranscodeTo(unsigned int toCheck) override;

    // Adds the transcoder to the library's table of encodings under every
    // name of Shift_JIS the system may meet. Again after each start of the
    // library: stopping it frees the table.
    static void registerNames();
};

}  // namespace orva3::lib
