// Small IPv4 helpers over dotted texts.
#ifndef CLOUD_CENTER_IP_RANGE_H_
#define CLOUD_CENTER_IP_RANGE_H_

// Parses one address up to the end of `text` or a '-': digits make a
// number, each of the first three dots moves it into the address, other
// characters are ignored. "10.1" reads as 10.1.0.0; a full address as the
// usual big-endian value. Computed in 64 bits, low 32 bits kept, so no
// input shifts by a negative amount or by 32. Returns the position just past
// the '-' that ended the scan, else the end of the text.
const char* ip2uint32(const char* text, unsigned long* value);
// Whether `ip` lies in `range` ("a.b.c.d-e.f.g.h", or one address).
bool ip_in_range(const char* range, const char* ip);
// Whether `ip` is in 10/8, 172.16/12 or 192.168/16.
bool IsLAN(const char* ip);

#endif  // CLOUD_CENTER_IP_RANGE_H_
