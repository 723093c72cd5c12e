/*
 * Wraps the Xerces-C DOM for callers that hold Shift_JIS strings: texts are converted on the way
 * in by toXmlText and on the way out by fromXmlText. Saving goes from the DOM tree to a memory
 * buffer and then through replaceFile to disk; loading reads the whole file into memory and parses
 * it from there. The one shared state of the class is the initialized flag, and initialize has to
 * run before anything else that reaches the library. In the builders and in parsing, the library's
 * DOM and XML exceptions mostly end as null results.
 */
#include "orva3/lib/Xerces/Xerces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <win32/codepage.h>
#include <win32/path.h>

#include "orva3/convert/CodecShiftJis.h"
#include "orva3/define/InitOrder.h"
#include "orva3/define/StaticFinalizer.h"
#include "orva3/define/StaticInitializer.h"
#include "orva3/lib/Xerces/TranscoderShiftJis.h"

using namespace xercesc;

namespace orva3::lib {

// A constant initial value is in place before any static object's constructor runs, so an early
// initialize() can rely on it and is not reset later.
bool Xerces::initialized = false;

namespace {

// The parser library is started after the constant tables and before every
// ordinary static object, and stopped after all of them, so a static object
// anywhere may hold a document while it lives.
orva3::define::StaticInitializer<Xerces> staticInitializer ORVA_INIT_ORDER(ORVA_ORDER_LIB_XERCES);
orva3::define::StaticFinalizer<Xerces> staticFinalizer ORVA_INIT_ORDER(ORVA_ORDER_LIB_XERCES);

// The pointer is valid only as long as text. A temporary passed in, as in xml(toXmlText(name)),
// lasts to the end of the full expression, long enough for the call around it but not for a stored
// pointer.
const XMLCh* xml(const std::u16string& text)
{
    return text.c_str();
}

bool readWholeFile(const std::string& linuxPath, std::string& bytes)
{
    int fd = ::open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // Opening a directory for reading succeeds on Linux, so the type is checked on the open
    // descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        // Reads until end of file without relying on the size from fstat, so a file that grows or
        // shrinks meanwhile does no harm to the loop. After a failed read, bytes may hold the part
        // read so far.
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

// write may take fewer bytes than offered: of 100000 it may accept 65536, and the next round
// offers the remaining 34464. A call interrupted by a signal is repeated.
bool writeAll(int fd, const XMLByte* data, size_t size)
{
    while (size > 0) {
        ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// Writes the bytes beside the target and renames them over it: readers see
// either the old file or the whole new one. A read-only or non-regular
// target is refused, as Win32 refuses to overwrite it.
bool replaceFile(const std::string& linuxPath, const XMLByte* data, size_t size)
{
    mode_t mode = 0666;  // less the umask, as for any new file
    bool keepMode = false;
    struct stat old {};
    if (::stat(linuxPath.c_str(), &old) == 0) {
        // The mode bit itself is tested, not whether this process could write, so a file marked
        // read-only is refused even when running as root.
        if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0) {
            return false;
        }
        keepMode = true;
    } else if (errno != ENOENT) {
        return false;
    }

    // Shared by all threads, so two saves in one process never try the same temporary name.
    static std::atomic<unsigned> counter{0};
    std::string::size_type slash = linuxPath.rfind('/');
    // Without a slash, rfind gives npos and npos + 1 wraps to 0: the folder is empty and the name
    // is the whole path.
    std::string folder = linuxPath.substr(0, slash + 1);
    std::string name = linuxPath.substr(slash + 1);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // For /a/b.xml, process 12 and counter 0 this is /a/.b.xml.tmp12-0. Being in the target's
        // folder keeps both on one file system, which rename needs.
        temporary = folder + "." + name + ".tmp" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
        // O_EXCL refuses a name already taken, for example one left by an ended process with the
        // same number; the loop then goes on to the next counter value.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, data, size);
    if (ok && keepMode) {
        // The mode given to open is cut by the umask, so the old file's permissions are set
        // explicitly.
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    if (ok) {
        // The data is flushed before the rename, so the target's name is not moved to contents
        // that may not have reached the disk.
        ok = ::fsync(fd) == 0;
    }
    // close can report a late write error, so its result counts too.
    if (::close(fd) != 0) {
        ok = false;
    }
    if (ok) {
        ok = std::rename(temporary.c_str(), linuxPath.c_str()) == 0;
    }
    // The target has not been touched on this path; only the temporary file has to go.
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

// Only a plain text node can be blank; a CDATA section has another node type. A text without
// characters counts as blank, while other spaces, such as U+3000, do not.
bool isBlankText(const DOMNode* node)
{
    if (node->getNodeType() != DOMNode::TEXT_NODE) {
        return false;
    }
    for (const XMLCh* c = node->getNodeValue(); c != nullptr && *c != 0; ++c) {
        if (*c != u' ' && *c != u'\t' && *c != u'\r' && *c != u'\n') {
            return false;
        }
    }
    return true;
}

bool hasElementChild(const DOMNode* node)
{
    for (const DOMNode* child = node->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
            return true;
        }
    }
    return false;
}

// The layout text of a parsed document: whitespace between elements. The
// pretty printer lays the elements out itself, and the parser has turned the
// file's CR LF into LF, so writing these too would double the layout with
// the wrong line ends. An element whose only child is blank text keeps it.
struct LayoutText {
    // next is the sibling noted before anything is removed, null for a last child. It may itself
    // be a layout text, which decides the order of putting back.
    DOMNode* node;
    DOMNode* parent;
    DOMNode* next;
};

// Only collects and changes nothing, since removing a child during the walk would cut the sibling
// chain it follows. It descends into elements, one level of recursion for each level of the tree.
void collectLayoutText(DOMNode* node, std::vector<LayoutText>& found)
{
    bool mixed = hasElementChild(node);
    for (DOMNode* child = node->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        if (mixed && isBlankText(child)) {
            found.push_back(LayoutText{child, node, child->getNextSibling()});
        } else if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
            collectLayoutText(child, found);
        }
    }
}

}  // namespace

int Xerces::initialize()
{
    // The library counts its own starts, so the flag keeps one Initialize matched by one
    // Terminate.
    if (initialized) {
        return 0;
    }
    XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale, nullptr, nullptr, nullptr);
    // The table of encodings exists only once the library runs, so the names are added after
    // Initialize. The flag is set last and stays false if either step throws.
    TranscoderShiftJis::registerNames();
    initialized = true;
    return 1;
}

int Xerces::shutdown()
{
    if (!initialized) {
        return 0;
    }
    // Documents, parsers and writers must be gone by now, as they use memory and tables that the
    // library gives up here.
    XMLPlatformUtils::Terminate();
    initialized = false;
    return 1;
}

bool Xerces::isInitialized()
{
    return initialized;
}

std::u16string Xerces::toXmlText(const std::string& text)
{
    std::u16string result;
    // Each byte gives at most one unit, so the string never has to grow in the loop.
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Where char is signed, 0x82 would be negative and break both the lead byte test and the
        // combined code.
        unsigned char byte = static_cast<unsigned char>(text[i]);
        int unit = -1;
        if (win32::cp932::isLeadByte(byte)) {
            if (i + 1 < text.size()) {
                unsigned code = (static_cast<unsigned>(byte) << 8) |
                                static_cast<unsigned char>(text[i + 1]);
                unit = win32::cp932::toUnit(code);
            }
            // Two bytes are stepped over even if the trail byte is missing. The text 'A' followed
            // by a lone 0x82 gives "A?": i ends one past the size and the loop stops. No later
            // block can complete it here, unlike in TranscoderShiftJis::transcodeFrom.
            i += 2;
        } else {
            unit = win32::cp932::toUnit(byte);
            i += 1;
        }
        result.push_back(unit < 0 ? u'?' : static_cast<char16_t>(unit));
    }
    return result;
}

std::string Xerces::fromXmlText(const XMLCh* text)
{
    // The DOM gives a null value for nodes that have none, such as elements, so null is an
    // ordinary input here.
    if (text == nullptr) {
        return std::string();
    }
    return convert::CodecShiftJis::toShiftJis(text);
}

DOMImplementation* Xerces::getImplementation(std::string feature)
{
    return DOMImplementationRegistry::getDOMImplementation(xml(toXmlText(feature)));
}

DOMDocument* Xerces::createDocumentNS(DOMImplementation* implementation, std::string namespaceUri,
                                      std::string qualifiedName, DOMDocumentType* documentType)
{
    if (implementation == nullptr) {
        return nullptr;
    }
    try {
        return implementation->createDocument(xml(toXmlText(namespaceUri)),
                                              xml(toXmlText(qualifiedName)), documentType,
                                              XMLPlatformUtils::fgMemoryManager);
    } catch (const DOMException&) {
        return nullptr;
    } catch (const XMLException&) {
        return nullptr;
    }
}

DOMDocument* Xerces::createDocument(DOMImplementation* implementation, std::string name,
                                    DOMDocumentType* documentType)
{
    // Passing through the namespace form gives this one the same null check and the same handling
    // of refused names.
    return createDocumentNS(implementation, std::string(), name, documentType);
}

DOMElement* Xerces::getDocumentElement(DOMDocument* document)
{
    return document == nullptr ? nullptr : document->getDocumentElement();
}

DOMElement* Xerces::createElementNS(DOMDocument* document, std::string namespaceUri,
                                    std::string name, std::string text)
{
    if (document == nullptr) {
        return nullptr;
    }
    try {
        DOMElement* element =
            document->createElementNS(xml(toXmlText(namespaceUri)), xml(toXmlText(name)));
        // An empty text adds no child; getElementText still reads it back as empty, because a
        // missing first child gives the empty string.
        if (element != nullptr && !text.empty()) {
            element->appendChild(document->createTextNode(xml(toXmlText(text))));
        }
        return element;
    } catch (const DOMException&) {
        return nullptr;
    } catch (const XMLException&) {
        return nullptr;
    }
}

DOMElement* Xerces::createElement(DOMDocument* document, std::string name, std::string text)
{
    return createElementNS(document, std::string(), name, text);
}

DOMAttr* Xerces::createAttribute(DOMDocument* document, std::string name, std::string value)
{
    if (document == nullptr) {
        return nullptr;
    }
    try {
        // The element and attribute builders make nodes that belong to the document even while
        // unattached, so a node that is never used is freed along with it.
        DOMAttr* attribute = document->createAttribute(xml(toXmlText(name)));
        DOMText* child = document->createTextNode(xml(toXmlText(value)));
        if (child != nullptr) {
            attribute->appendChild(child);
        }
        return attribute;
    } catch (const DOMException&) {
        return nullptr;
    } catch (const XMLException&) {
        return nullptr;
    }
}

DOMText* Xerces::createTextNode(DOMDocument* document, std::string text)
{
    if (document == nullptr) {
        return nullptr;
    }
    return document->createTextNode(xml(toXmlText(text)));
}

std::string Xerces::getNodeName(const DOMNode* node)
{
    return node == nullptr ? std::string() : fromXmlText(node->getNodeName());
}

std::string Xerces::getNodeValue(const DOMNode* node)
{
    return node == nullptr ? std::string() : fromXmlText(node->getNodeValue());
}

std::string Xerces::getElementName(const DOMElement* element)
{
    return getNodeName(element);
}

std::string Xerces::getElementText(const DOMElement* element)
{
    if (element == nullptr) {
        return std::string();
    }
    // For <a>x<b/>y</a> this gives "x": text after the first child is not gathered.
    return getNodeValue(element->getFirstChild());
}

std::string Xerces::getAttributeName(const DOMNode* attribute)
{
    return getNodeName(attribute);
}

std::string Xerces::getAttributeValue(const DOMNode* attribute)
{
    return getNodeValue(attribute);
}

std::string Xerces::getAttribute(const DOMNode* node, std::string name)
{
    if (node == nullptr) {
        return std::string();
    }
    DOMNamedNodeMap* attributes = node->getAttributes();
    // Only elements have an attribute map; for other nodes the DOM returns null.
    if (attributes == nullptr) {
        return std::string();
    }
    XMLSize_t count = attributes->getLength();
    for (XMLSize_t i = 0; i < count; ++i) {
        DOMNode* attribute = attributes->item(i);
        // Names are compared after conversion to Shift_JIS, the form the caller's name is in. An
        // attribute that is missing and one with an empty value give the same result.
        if (getAttributeName(attribute) == name) {
            return getAttributeValue(attribute);
        }
    }
    return std::string();
}

DOMLSSerializer* Xerces::createWriter(DOMImplementation* implementation, std::string newLine,
                                      bool prettyPrint, bool xmlDeclaration)
{
    if (implementation == nullptr) {
        return nullptr;
    }
    // Declared outside the try so that a writer made before an exception can still be released
    // below.
    DOMLSSerializer* writer = nullptr;
    try {
        writer = static_cast<DOMImplementationLS*>(implementation)
                     ->createLSSerializer(XMLPlatformUtils::fgMemoryManager);
        if (writer == nullptr) {
            return nullptr;
        }
        std::u16string line = toXmlText(newLine);
        writer->setNewLine(xml(line));
        DOMConfiguration* configuration = writer->getDomConfig();
        // setParameter throws for a setting the library does not support, so each one is asked
        // about first and skipped if it cannot be set.
        if (configuration->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, prettyPrint)) {
            configuration->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, prettyPrint);
        }
        // Xerces' own flavour of pretty print puts a blank line between
        // elements; the plain one puts each element on a line of its own.
        if (prettyPrint &&
            configuration->canSetParameter(XMLUni::fgDOMWRTXercesPrettyPrint, false)) {
            configuration->setParameter(XMLUni::fgDOMWRTXercesPrettyPrint, false);
        }
        if (configuration->canSetParameter(XMLUni::fgDOMXMLDeclaration, xmlDeclaration)) {
            configuration->setParameter(XMLUni::fgDOMXMLDeclaration, xmlDeclaration);
        }
        return writer;
    } catch (const DOMException&) {
    } catch (const XMLException&) {
    }
    // Reached only after one of the caught exceptions; the empty handlers fall through to this
    // release.
    if (writer != nullptr) {
        writer->release();
    }
    return nullptr;
}

DOMLSOutput* Xerces::createOutput(DOMImplementation* implementation, std::string encoding)
{
    if (implementation == nullptr) {
        return nullptr;
    }
    DOMLSOutput* output = nullptr;
    try {
        output = static_cast<DOMImplementationLS*>(implementation)
                     ->createLSOutput(XMLPlatformUtils::fgMemoryManager);
        if (output != nullptr) {
            output->setEncoding(xml(toXmlText(encoding)));
        }
        return output;
    } catch (const DOMException&) {
    } catch (const XMLException&) {
    }
    // As in createWriter, an output made before the exception is released here.
    if (output != nullptr) {
        output->release();
    }
    return nullptr;
}

bool Xerces::saveDocument(DOMImplementation* implementation, DOMDocument* document,
                          std::string path, std::string encoding, std::string newLine,
                          bool prettyPrint, bool xmlDeclaration)
{
    if (implementation == nullptr || document == nullptr) {
        return false;
    }
    std::string linuxPath;
    // The path is converted before any library object is made, so a bad path leaves nothing to
    // release.
    if (!win32::toLinuxPath(path, linuxPath)) {
        return false;
    }
    DOMLSSerializer* writer = createWriter(implementation, newLine, prettyPrint, xmlDeclaration);
    if (writer == nullptr) {
        return false;
    }
    DOMLSOutput* output = createOutput(implementation, encoding);
    if (output == nullptr) {
        // The caller never sees the writer, so every way out from here on has to release it.
        writer->release();
        return false;
    }
    bool written = false;
    try {
        // Into memory first: the library then never opens the file itself,
        // and a failure part-way leaves nothing on disk.
        MemBufFormatTarget target;
        // The output only borrows target, so the write must happen inside this block.
        output->setByteStream(&target);
        // The layout text is taken out only while the document is written;
        // the caller's document is the same afterwards.
        std::vector<LayoutText> layout;
        if (prettyPrint) {
            collectLayoutText(document, layout);
            for (const LayoutText& text : layout) {
                // A removed node is detached but not released, so the same object can go back in.
                // Until then the caller's tree is changed, and no other thread may read the
                // document during a save.
                text.parent->removeChild(text.node);
            }
        }
        bool serialized = false;
        try {
            serialized = writer->write(document, output);
        } catch (...) {
            // Put back in reverse order so that each next is in the tree again before it is
            // needed. With neighbouring texts T1 and T2, T2 goes in first and T1 is then placed
            // before it.
            for (auto it = layout.rbegin(); it != layout.rend(); ++it) {
                it->parent->insertBefore(it->node, it->next);
            }
            throw;
        }
        for (auto it = layout.rbegin(); it != layout.rend(); ++it) {
            it->parent->insertBefore(it->node, it->next);
        }
        // write can also fail by returning false without throwing; the disk is touched only after
        // a complete serialization.
        if (serialized) {
            written = replaceFile(linuxPath, target.getRawBuffer(), target.getLen());
        }
    } catch (const DOMException&) {
    } catch (const XMLException&) {
    } catch (const OutOfMemoryException&) {
    }
    // The handlers above leave written false and come here too, so both objects are released on
    // success and on failure.
    output->release();
    writer->release();
    return written;
}

DOMDocument* Xerces::parseFile(XercesDOMParser* parser, std::string path)
{
    if (parser == nullptr) {
        return nullptr;
    }
    // This changes the caller's parser and stays set after the call, even if the file cannot be
    // read.
    parser->setIncludeIgnorableWhitespace(true);
    std::string linuxPath;
    std::string bytes;
    if (!win32::toLinuxPath(path, linuxPath) || !readWholeFile(linuxPath, bytes)) {
        return nullptr;
    }
    try {
        // Parsed from memory, so the library never turns the path into a
        // file name through the locale.
        std::u16string systemId = toXmlText(path);
        // No encoding is set, so the parser takes it from the file's own mark or declaration; a
        // file declaring Shift_JIS is read by TranscoderShiftJis. The parser only borrows bytes
        // and systemId, which both outlive the parse.
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                 xml(systemId), false);
        parser->parse(source);
    } catch (const SAXException&) {
        return nullptr;
    } catch (const XMLException&) {
        return nullptr;
    } catch (const DOMException&) {
        return nullptr;
    } catch (const OutOfMemoryException&) {
        return nullptr;
    }
    // An error handler on the caller's parser may record errors without throwing, so a parse that
    // returns normally is still checked.
    if (parser->getErrorCount() > 0) {
        return nullptr;
    }
    return parser->getDocument();
}

}  // namespace orva3::lib
