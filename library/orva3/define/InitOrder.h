#pragma once

// Init priorities of the constant tables. Objects given a priority are
// built before every ordinary static object of the program, in every
// translation unit and every library linked in, lowest number first, and
// destroyed after them in the reverse order. So a static object anywhere
// may read the tables while it is built or destroyed.
// Priorities up to 100 belong to the compiler's runtime.
#define ORVA_INIT_ORDER(n) __attribute__((init_priority(n)))

#define ORVA_ORDER_DEFINE_STRING 1010
#define ORVA_ORDER_DEFINE_DATETIME 1020
#define ORVA_ORDER_DEFINE_FILE 1030
#define ORVA_ORDER_DEFINE_XML 1040
#define ORVA_ORDER_DEFINE_FTP 1050
#define ORVA_ORDER_DEFINE_ACTION 1060
#define ORVA_ORDER_DEFINE_LOG 1070
#define ORVA_ORDER_DEFINE_FORMAT 1080

// Libraries the program's own statics may use while they are built and
// destroyed: Windows Sockets, the XML parser, the logger.
#define ORVA_ORDER_WINSOCK_START 1090
#define ORVA_ORDER_WINSOCK_END 1091
#define ORVA_ORDER_LIB_XERCES 1100
#define ORVA_ORDER_LOG_LOGGER 1110
