/*
 * Converts between Shift_JIS bytes and the parser library's UTF-16 units through the win32::cp932
 * lookups, one character at a time. registerNames hands the library one NameMap for each encoding
 * name, and makeNew then builds a transcoder on request. A transcoder keeps no state of its own
 * between blocks: input that a call leaves over is told through bytesEaten or charsEaten and has
 * to be passed in again.
 */
#include "orva3/lib/Xerces/TranscoderShiftJis.h"

#include <string>

#include <xercesc/util/TransENameMap.hpp>
#include <xercesc/util/TranscodingException.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>

#include <win32/codepage.h>

using namespace xercesc;

namespace orva3::lib {

namespace {

constexpr XMLCh REPLACEMENT = 0xFFFD;

class NameMap : public ENameMap {
public:
    explicit NameMap(const XMLCh* name) : ENameMap(name) {}
    XMLTranscoder* makeNew(const XMLSize_t blockSize, MemoryManager* const manager) const override
    {
        // The transcoder reports the name its map was registered under. Allocating through the
        // manager lets the library free it the same way.
        return new (manager) TranscoderShiftJis(getKey(), blockSize, manager);
    }
};

}  // namespace

TranscoderShiftJis::TranscoderShiftJis(const XMLCh* encodingName, XMLSize_t blockSize,
                                       MemoryManager* manager)
    : XMLTranscoder(encodingName, blockSize, manager)
{
}

TranscoderShiftJis::~TranscoderShiftJis() {}

XMLSize_t TranscoderShiftJis::transcodeFrom(const XMLByte* srcData, XMLSize_t srcCount,
                                            XMLCh* toFill, XMLSize_t maxChars,
                                            XMLSize_t& bytesEaten, unsigned char* charSizes)
{
    XMLSize_t in = 0;
    XMLSize_t out = 0;
    // toFill and charSizes are both indexed by out, so maxChars bounds the two arrays together.
    while (in < srcCount && out < maxChars) {
        XMLByte byte = srcData[in];
        int unit;
        unsigned char size;
        if (win32::cp932::isLeadByte(byte)) {
            if (in + 1 >= srcCount) {
                break;  // the trail byte comes with the next block
            }
            // The bytes 0x82 0xA0 make the code 0x82A0, which is U+3042. A pair without a
            // character still uses up both bytes and gives one replacement unit.
            unit = win32::cp932::toUnit((static_cast<unsigned>(byte) << 8) | srcData[in + 1]);
            size = 2;
        } else {
            unit = win32::cp932::toUnit(byte);
            size = 1;
        }
        toFill[out] = unit < 0 ? REPLACEMENT : static_cast<XMLCh>(unit);
        charSizes[out] = size;
        ++out;
        in += size;
    }
    bytesEaten = in;
    return out;
}

XMLSize_t TranscoderShiftJis::transcodeTo(const XMLCh* srcData, XMLSize_t srcCount,
                                          XMLByte* toFill, XMLSize_t maxBytes,
                                          XMLSize_t& charsEaten, UnRepOpts options)
{
    XMLSize_t in = 0;
    XMLSize_t out = 0;
    while (in < srcCount) {
        int code = win32::cp932::fromUnit(srcData[in]);
        if (code < 0) {
            if (options == UnRep_Throw) {
                XMLCh hex[16];
                XMLString::binToText(srcData[in], hex, 15, 16, getMemoryManager());
                ThrowXMLwithMemMgr2(TranscodingException, XMLExcepts::Trans_Unrepresentable, hex,
                                    getEncodingName(), getMemoryManager());
            }
            code = '?';
        }
        XMLSize_t size = code > 0xFF ? 2 : 1;
        // A pair is never split: with maxBytes 3 and two double-byte characters, two bytes are
        // written and charsEaten is 1.
        if (out + size > maxBytes) {
            break;
        }
        if (size == 2) {
            toFill[out++] = static_cast<XMLByte>(code >> 8);
        }
        toFill[out++] = static_cast<XMLByte>(code & 0xFF);
        ++in;
    }
    charsEaten = in;
    return out;
}

bool TranscoderShiftJis::canTranscodeTo(unsigned int toCheck)
{
    // The range is tested before the cast, which would cut 0x13042 down to 0x3042 and answer for
    // another character.
    return toCheck <= 0xFFFF && win32::cp932::fromUnit(static_cast<WCHAR>(toCheck)) >= 0;
}

void TranscoderShiftJis::registerNames()
{
    // Looked up upper-cased by the library.
    static const char16_t* const names[] = {
        u"SHIFT-JIS", u"SHIFT_JIS", u"SJIS", u"X-SJIS", u"CSSHIFTJIS", u"MS_KANJI",
        u"CP932", u"MS932", u"WINDOWS-31J", u"X-MS-CP932",
    };
    for (const char16_t* name : names) {
        ENameMap* map = new NameMap(name);
        // The table takes over the map, and the key is the map's own copy of the name, so both
        // live equally long.
        XMLTransService::addEncoding(map->getKey(), map);
    }
}

}  // namespace orva3::lib
