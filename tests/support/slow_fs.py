#!/usr/bin/env python3
"""A read-only view of a folder whose reads wait: a slow disk, a stalled
network share, on cue. Every read of a file's bytes waits until the file
GATE exists (then it is served at once, as from the folder); listing,
looking up and opening never wait. A read whose reader gives up (a signal,
its process ending) is answered "interrupted" at once, as an interruptible
network share does.

    slow_fs.py FOLDER MOUNTPOINT GATE

Speaks the kernel's FUSE protocol on /dev/fuse itself, so it needs only
root and /dev/fuse (no libfuse); it exits 3 when it cannot mount, after
writing why. It prints "mounted" once the view is there, and serves until
SIGTERM or the view is unmounted, then unmounts it.
"""
import ctypes
import errno
import os
import signal
import stat
import struct
import sys
import threading
import time

LOOKUP, FORGET, GETATTR, OPEN, READ, STATFS, RELEASE = 1, 2, 3, 14, 15, 17, 18
FLUSH, INIT, OPENDIR, READDIR, RELEASEDIR, INTERRUPT = 25, 26, 27, 28, 29, 36
DESTROY, BATCH_FORGET = 38, 42
FOPEN_DIRECT_IO = 1  # every read reaches us: the kernel keeps no copy
IN_HEADER = struct.Struct('<IIQQIIIHH')
OUT_HEADER = struct.Struct('<IiQ')
ATTR = struct.Struct('<QQQQQQIIIIIIIIII')
MNT_DETACH = 2

folder, mountpoint, gate = sys.argv[1:4]
libc = ctypes.CDLL('libc.so.6', use_errno=True)
nodes = {1: folder}  # node id -> path in the folder
ids = {folder: 1}
interrupted = set()
lock = threading.Lock()
fuse = None


def reply(unique, error=0, data=b''):
    os.write(fuse, OUT_HEADER.pack(OUT_HEADER.size + len(data), -error, unique) + data)


def attr(path, node):
    s = os.lstat(path)
    return ATTR.pack(node, s.st_size, s.st_blocks, int(s.st_atime), int(s.st_mtime), int(s.st_ctime), 0, 0, 0,
                     s.st_mode, s.st_nlink, s.st_uid, s.st_gid, 0, 4096, 0)


def node_of(path):
    with lock:
        if path not in ids:
            ids[path] = len(nodes) + 1
            nodes[ids[path]] = path
        return ids[path]


def slow_read(unique, path, offset, size):
    while not os.path.exists(gate):
        with lock:
            if unique in interrupted:
                interrupted.discard(unique)
                return reply(unique, errno.EINTR)
        time.sleep(0.05)
    try:
        with open(path, 'rb') as f:
            f.seek(offset)
            reply(unique, data=f.read(size))
    except OSError as e:
        reply(unique, e.errno)


def entries(path):
    names = ['.', '..'] + sorted(os.listdir(path))
    out = b''
    for i, name in enumerate(names):
        full = os.path.join(path, name)
        kind = stat.S_IFMT(os.lstat(full).st_mode) >> 12 if name not in ('.', '..') else 4
        raw = name.encode()
        record = struct.pack('<QQII', 1, i + 1, len(raw), kind) + raw
        out += record + b'\0' * (-len(record) % 8)
    return out


def handle(header, body):
    _, opcode, unique, node, _, _, _, _, _ = header
    path = nodes.get(node)
    if opcode in (FORGET, BATCH_FORGET):
        return
    if opcode == INIT:
        major, minor, readahead, flags = struct.unpack_from('<IIII', body)
        return reply(unique, data=struct.pack('<IIIIHHIIHHI7I', 7, min(minor, 31), readahead, 0, 16, 12, 1 << 17, 1,
                                              32, 0, 0, *([0] * 7)))
    if opcode == INTERRUPT:
        with lock:
            interrupted.add(struct.unpack_from('<Q', body)[0])
        return
    if opcode == DESTROY:
        return reply(unique)
    if path is None:
        return reply(unique, errno.ENOENT)
    try:
        if opcode == LOOKUP:
            full = os.path.join(path, body.split(b'\0')[0].decode())
            if not os.path.lexists(full):
                return reply(unique, errno.ENOENT)
            child = node_of(full)
            return reply(unique, data=struct.pack('<QQQQII', child, 0, 1, 1, 0, 0) + attr(full, child))
        if opcode == GETATTR:
            return reply(unique, data=struct.pack('<QII', 1, 0, 0) + attr(path, node))
        if opcode in (OPEN, OPENDIR):
            if opcode == OPEN and (struct.unpack_from('<I', body)[0] & 3) != os.O_RDONLY:
                return reply(unique, errno.EROFS)
            return reply(unique, data=struct.pack('<QII', 0, FOPEN_DIRECT_IO if opcode == OPEN else 0, 0))
        if opcode == READ:
            _, offset, size = struct.unpack_from('<QQI', body)
            threading.Thread(target=slow_read, args=(unique, path, offset, size), daemon=True).start()
            return
        if opcode == READDIR:
            _, offset, size = struct.unpack_from('<QQI', body)
            listing = entries(path)
            # Offsets are record counts; the kernel asks again from the last one it took.
            out, at, i = b'', 0, 0
            while at < len(listing):
                namelen = struct.unpack_from('<I', listing, at + 16)[0]
                length = 24 + namelen + (-(24 + namelen) % 8)
                if i >= offset:
                    if len(out) + length > size:
                        break
                    out += listing[at:at + length]
                at += length
                i += 1
            return reply(unique, data=out)
        if opcode == STATFS:
            return reply(unique, data=struct.pack('<QQQQQIIII6I', 0, 0, 0, 0, 0, 4096, 255, 4096, 0, *([0] * 6)))
        if opcode in (RELEASE, RELEASEDIR, FLUSH):
            return reply(unique)
        return reply(unique, errno.ENOSYS)
    except OSError as e:
        return reply(unique, e.errno or errno.EIO)


def unmount(*_):
    libc.umount2(mountpoint.encode(), MNT_DETACH)
    os._exit(0)


def main():
    global fuse
    try:
        fuse = os.open('/dev/fuse', os.O_RDWR)
    except OSError as e:
        print(f'slow_fs: cannot open /dev/fuse: {e.strerror}', file=sys.stderr)
        sys.exit(3)
    options = f'fd={fuse},rootmode=40000,user_id={os.getuid()},group_id={os.getgid()},allow_other'.encode()
    if libc.mount(b'nani-slow', mountpoint.encode(), b'fuse', 0x6, options) != 0:  # nosuid, nodev
        print(f'slow_fs: cannot mount: {os.strerror(ctypes.get_errno())}', file=sys.stderr)
        sys.exit(3)
    signal.signal(signal.SIGTERM, unmount)
    print('mounted', flush=True)
    while True:
        try:
            request = os.read(fuse, 1 << 18)
        except OSError as e:
            if e.errno in (errno.EINTR, errno.EAGAIN, errno.ENOENT):
                continue
            break  # ENODEV: unmounted
        header = IN_HEADER.unpack_from(request)
        handle(header, request[IN_HEADER.size:header[0]])
    unmount()


main()
