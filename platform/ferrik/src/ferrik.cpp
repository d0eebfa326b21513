// filled in by the ferrik stand-in
