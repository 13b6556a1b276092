"""The resources of a Windows program, for the package checks: its version information, its icons and its
manifest.

windres copies a program's resources into a .res file (one header and one data block per resource), which
is simpler to walk than the program's own resource tree.
"""
import struct
import subprocess

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def read(program, res_path):
    """Returns the resources of PROGRAM as {(type, name): data}; res_path is a scratch file for windres."""
    subprocess.run(["x86_64-w64-mingw32-windres", "-i", program, "-O", "res", "-o", res_path], check=True,
                   timeout=60)
    data = open(res_path, "rb").read()

    def name_at(at):
        """A type or name: 0xFFFF and a number, or a zero-terminated UTF-16 string."""
        if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, at + 2)[0], at + 4
        end = at
        while struct.unpack_from("<H", data, end)[0] != 0:
            end += 2
        return data[at:end].decode("utf-16-le"), end + 2

    resources = {}
    at = 0
    while at < len(data):
        size, header = struct.unpack_from("<II", data, at)
        kind, after = name_at(at + 8)
        name, _ = name_at(after)
        # The .res file opens with an empty resource of type 0.
        if kind != 0:
            resources[(kind, name)] = data[at + header:at + header + size]
        at += header + size + (-(header + size) % 4)
    return resources


def version_info(resources):
    """Returns (FILEVERSION, PRODUCTVERSION, {key: string}) of the one version resource, the versions as
    "1.2.3.4"; raises ValueError when there is not exactly one, or it has no fixed part."""
    blocks = [block for (kind, _), block in resources.items() if kind == RT_VERSION]
    if len(blocks) != 1:
        raise ValueError(f"{len(blocks)} version resources")
    block = blocks[0]
    fixed = block.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        raise ValueError("no fixed file information")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", block, fixed + 8)

    def quad(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    def strings(at, end, found):
        """Walks the tree: each node is length, value length, type, key, value, children."""
        while at + 6 <= end:
            length, value_length, text = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = at + 6
            while struct.unpack_from("<H", block, key_end)[0] != 0:
                key_end += 2
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = key_end + 2 + (-(key_end + 2) % 4)
            value_size = value_length * 2 if text else value_length
            if text and value_length:
                found[key] = block[value_at:value_at + value_size].decode("utf-16-le").rstrip("\0")
            children = value_at + value_size + (-(value_at + value_size) % 4)
            strings(children, at + length, found)
            at += length + (-length % 4)
        return found

    return quad(file_ms, file_ls), quad(product_ms, product_ls), strings(0, len(block), {})


def icon_group(resources, name):
    """Returns the entries of the icon group NAME as (width, height, colours, bits per pixel, icon id)
    tuples, or None when there is no such group."""
    group = resources.get((RT_GROUP_ICON, name))
    if group is None:
        return None
    count = struct.unpack_from("<H", group, 4)[0]
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
    return [(w, h, colours, bits, icon) for w, h, colours, _, _, bits, _, icon in entries]


def icon_file_images(path):
    """Returns the images of the .ico file PATH, each as the bytes that an RT_ICON resource holds."""
    data = open(path, "rb").read()
    count = struct.unpack_from("<H", data, 4)[0]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images
