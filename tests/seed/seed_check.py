"""A seed file checked against its source, record by record, with Python's
hashlib: the block's SHA-512 with each 8-byte group reversed, masked with the
identity words of the GUID text and a tick solved from record 0."""

import hashlib
import struct


# The hardware-profile GUID text that Wine gives every prefix.
WINE_GUID = b"{12340001-1234-1234-1234-123456789012}"


class BadSeed(Exception):
    pass


def rotl(value, count):
    count %= 32
    return ((value << count) | (value >> (32 - count))) & 0xFFFFFFFF if count else value


def seed_words(source, k):
    """Record k of a seed file before masking: the block's standard SHA-512
    with each 8-byte group reversed, as 16 little-endian words."""
    stride = (len(source) - 39936) // 40
    start = k * (1024 + stride)
    digest = hashlib.sha512(source[start:start + 1024]).digest()
    state = b"".join(digest[8 * j:8 * j + 8][::-1] for j in range(8))
    return struct.unpack("<16I", state)


def verify_seed(seed, source, guid):
    """Checks every record against the source and the GUID text, with the tick
    solved from record 0; returns the tick or raises BadSeed."""
    if len(seed) != 2496:
        raise BadSeed("the seed file has %d bytes, not 2496" % len(seed))
    g = struct.unpack("<8I", guid[:32])
    records = [struct.unpack_from("<16I", seed, 64 * k) for k in range(39)]
    unmasked = [seed_words(source, k) for k in range(39)]

    def mask(k, i, t):
        return rotl(g[i % 8], (k + 69069 * i) & 0xFFFFFFFF) ^ rotl(t, (k + t + i) & 0xFFFFFFFF)

    # Word 0 of record 0 is D ^ G[0] ^ rotl(T, T): try each rotation.
    x = records[0][0] ^ unmasked[0][0] ^ g[0]
    ticks = []
    for r in range(32):
        t = rotl(x, (32 - r) % 32)
        if t % 32 == r:
            ticks.append(t)
    for t in ticks:
        if all(records[k][i] == unmasked[k][i] ^ mask(k, i, t) for k in range(39) for i in range(16)):
            return t
    for k in range(39):
        d = unmasked[k]
        bad = [i for i in range(16) if not any(records[k][i] == d[i] ^ mask(k, i, t) for t in ticks)]
        if bad:
            raise BadSeed("seed record %d, words %s do not match the source" % (k, bad))
    raise BadSeed("no single tick explains the seed file")
