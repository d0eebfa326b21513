// Reads outside bytes as a document chunk would: typed items in an order
// driven by the input itself, so every reader and the viewport record meet
// hostile data.
#include <cstddef>
#include <cstdint>

#include "opennurbs/BinaryArchive.h"
#include "opennurbs/Viewport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ON_BufferArchive archive(data, size);
  unsigned char selector = 0;
  while (archive.ReadChar(&selector)) {
    bool ok = true;
    switch (selector % 12) {
      case 0: {
        int v;
        ok = archive.ReadInt(&v);
        break;
      }
      case 1: {
        unsigned short v;
        ok = archive.ReadShort(&v);
        break;
      }
      case 2: {
        bool v;
        ok = archive.ReadBool(&v);
        break;
      }
      case 3: {
        float v;
        ok = archive.ReadFloat(&v);
        break;
      }
      case 4: {
        double v[5];
        ok = archive.ReadDouble(5, v);
        break;
      }
      case 5: {
        ON_wString s;
        ok = archive.ReadString(s);
        break;
      }
      case 6: {
        ON_UUID u;
        ok = archive.ReadUuid(u);
        break;
      }
      case 7: {
        ON_3dPoint p;
        ok = archive.ReadPoint(p);
        break;
      }
      case 8: {
        ON_3dVector v;
        ok = archive.ReadVector(v);
        break;
      }
      case 9: {
        int major, minor;
        ok = archive.Read3dmChunkVersion(&major, &minor);
        break;
      }
      case 10: {
        ON_Viewport vp;
        if (vp.Read(archive)) {
          ON_Line line;
          vp.GetFrustumLine(vp.ScreenPortWidth() / 2, vp.ScreenPortHeight() / 2, line);
          vp.FrustumCenterPoint(ON_UNSET_VALUE);
        }
        break;
      }
      default: {
        unsigned char c;
        ok = archive.ReadChar(&c);
        break;
      }
    }
    if (!ok && !archive.Failed()) __builtin_trap();  // a failed read must mark the archive
  }
  return 0;
}
