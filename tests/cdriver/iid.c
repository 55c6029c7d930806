/*
 * Turns interface identifiers between their text form and 16 raw bytes, and tells which of the
 * known interfaces an identifier names. The known identifiers are kept as text beside their names.
 * cd_iid_init parses them once into a second table with the same index, and every comparison reads
 * that byte table, so it has to run before cd_iid_is or cd_iid_known. A malformed text ends in
 * cd_fail, whether it comes from the table or from a caller.
 */
#include "iid.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "fail.h"

/* Designated initialisers tie each row to its enum value, so the order of rows does not matter. An
   enum value added without a row would leave null pointers here, and parseAll would hand one to
   cd_iid_parse. */
static const struct {
  const char* name;
  const char* text;
} known[CD_INTERFACE_COUNT] = {
    [CD_IUnknown] = {"IUnknown", "00000000-0000-0000-C000-000000000046"},
    [CD_IDeckLinkIterator] = {"IDeckLinkIterator", "50FB36CD-3063-4B73-BDBB-958087F2D8BA"},
    [CD_IDeckLink] = {"IDeckLink", "C418FBDD-0587-48ED-8FE5-640F0A14AF91"},
    [CD_IDeckLinkDisplayModeIterator] = {"IDeckLinkDisplayModeIterator",
                                         "9C88499F-F601-4021-B80B-032E4EB41C35"},
    [CD_IDeckLinkDisplayMode] = {"IDeckLinkDisplayMode", "3EB2C1AB-0A3D-4523-A3AD-F40D7FB14E78"},
    [CD_IDeckLinkOutput] = {"IDeckLinkOutput", "5F227C95-39D7-46C7-8B7D-9C81795FBBE4"},
    [CD_IDeckLinkOutput_v15_3_1] = {"IDeckLinkOutput_v15_3_1",
                                    "1A8077F1-9FE2-4533-8147-2294305E253F"},
    [CD_IDeckLinkInput] = {"IDeckLinkInput", "6A515F8A-FBCE-4853-B0F7-2A09DB1ECA0B"},
    [CD_IDeckLinkInput_v15_3_1] = {"IDeckLinkInput_v15_3_1",
                                   "4095DB82-E294-4B8C-AAA8-3B9E80C49336"},
    [CD_IDeckLinkVideoFrame] = {"IDeckLinkVideoFrame", "6502091C-615F-4F51-BAF6-45C4256DD5B0"},
    [CD_IDeckLinkMutableVideoFrame] = {"IDeckLinkMutableVideoFrame",
                                       "CF9EB134-0374-4C5B-95FA-1EC14819FF62"},
    [CD_IDeckLinkVideoInputFrame] = {"IDeckLinkVideoInputFrame",
                                     "C9ADD3D2-BE52-488D-AB2D-7FDEF7AF0C95"},
    [CD_IDeckLinkVideoBuffer] = {"IDeckLinkVideoBuffer", "81F03D70-DE13-4B17-873A-C8AC9689C682"},
    [CD_IDeckLinkVideoBuffer_v15_3_1] = {"IDeckLinkVideoBuffer_v15_3_1",
                                         "CCB4B64A-5C86-4E02-B778-885D352709FE"},
    [CD_IDeckLinkAudioInputPacket] = {"IDeckLinkAudioInputPacket",
                                      "E43D5870-2894-11DE-8C30-0800200C9A66"},
    [CD_IDeckLinkVideoOutputCallback] = {"IDeckLinkVideoOutputCallback",
                                         "5BE6DF26-02CE-433E-99D9-9A87C3AC171F"},
    [CD_IDeckLinkAudioOutputCallback] = {"IDeckLinkAudioOutputCallback",
                                         "403C681B-7F46-4A12-B993-2BB127084EE6"},
    [CD_IDeckLinkInputCallback] = {"IDeckLinkInputCallback",
                                   "3A94F075-C37D-4BA8-BCC0-1D778C8F881B"},
    [CD_IDeckLinkProfileAttributes] = {"IDeckLinkProfileAttributes",
                                       "F47551D7-AD22-47AF-BCFD-6BE88AA879D9"},
    [CD_IDeckLinkProfileAttributes_v15_3_1] = {"IDeckLinkProfileAttributes_v15_3_1",
                                               "17D4BF8E-4911-473A-80A0-731CF6FF345B"},
    [CD_IDeckLinkConfiguration] = {"IDeckLinkConfiguration",
                                   "5A68FFD4-1C12-4EDE-A6D2-45451D385FC1"},
    [CD_IDeckLinkConfiguration_v15_3_1] = {"IDeckLinkConfiguration_v15_3_1",
                                           "912F634B-2D4E-40A4-8AAB-8D80B73F1289"},
};

static cd_iid parsed[CD_INTERFACE_COUNT];
static pthread_once_t parseOnce = PTHREAD_ONCE_INIT;

/* Gives -1 for anything that is not a hex digit, the terminating zero included; cd_iid_parse
   relies on that to stop at the end of a short text. */
static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Reads two digits per byte, from left to right. The index `at` counts characters, dashes
   included, so a well-formed text ends at 36. */
cd_iid cd_iid_parse(const char* text) {
  cd_iid id;
  size_t at = 0;
  for (int byte = 0; byte < 16; ++byte) {
    /* The dashes stand before bytes 4, 6, 8 and 10: four bytes take characters 0 to 7, the dash is
       at 8, and byte 4 starts at 9. */
    if (at == 8 || at == 13 || at == 18 || at == 23) {
      if (text[at] != '-') cd_fail("interface identifier \"%s\": '-' expected at %zu", text, at);
      ++at;
    }
    const int high = hexValue(text[at]);
    /* The second digit is read only if the first was valid, so a text that ends early is never
       read past its zero. */
    const int low = high < 0 ? -1 : hexValue(text[at + 1]);
    if (high < 0 || low < 0) cd_fail("interface identifier \"%s\": hex digit expected at %zu", text, at);
    /* For "C4", high is 12 and low is 4, giving 12 * 16 + 4 = 196, or 0xC4. */
    id.bytes[byte] = (unsigned char)(high << 4 | low);
    at += 2;
  }
  if (text[at] != '\0') cd_fail("interface identifier \"%s\": too long", text);
  return id;
}

void cd_iid_text(cd_iid id, char out[37]) {
  snprintf(out, 37, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
           id.bytes[0], id.bytes[1], id.bytes[2], id.bytes[3], id.bytes[4], id.bytes[5],
           id.bytes[6], id.bytes[7], id.bytes[8], id.bytes[9], id.bytes[10], id.bytes[11],
           id.bytes[12], id.bytes[13], id.bytes[14], id.bytes[15]);
}

static void parseAll(void) {
  for (int i = 0; i < CD_INTERFACE_COUNT; ++i) parsed[i] = cd_iid_parse(known[i].text);
}

/* pthread_once makes repeated and concurrent calls harmless: one caller parses, and the others
   return only when the table is complete. */
void cd_iid_init(void) { pthread_once(&parseOnce, parseAll); }

bool cd_iid_is(cd_iid id, enum cd_interface which) {
  return memcmp(id.bytes, parsed[which].bytes, 16) == 0;
}

/* `which` must be below CD_INTERFACE_COUNT. The "unknown" result of cd_iid_known is not a valid
   index here. */
const char* cd_interface_name(enum cd_interface which) { return known[which].name; }

enum cd_interface cd_iid_known(cd_iid id) {
  for (int i = 0; i < CD_INTERFACE_COUNT; ++i) {
    if (cd_iid_is(id, (enum cd_interface)i)) return (enum cd_interface)i;
  }
  return CD_INTERFACE_COUNT;
}
