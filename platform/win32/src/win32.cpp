// filled in by the win32 stand-in
