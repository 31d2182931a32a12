#!/usr/bin/env python3
"""Makes the PDF test files beside this script, written by hand so every coordinate is known:
  chart.pdf        one page of 288 x 144 pt: a black frame, a filled red box, a thick black
                   box, a diagonal line and a word of text
  two_pages.pdf    page 1 as chart.pdf; page 2 of 200 x 100 pt turned by /Rotate 90
  huge_page.pdf    one page of 14400 x 14400 pt (200 inches square)
  locked.pdf       chart.pdf encrypted with a password needed to open it (qpdf)
  open_encrypted.pdf  chart.pdf encrypted with an owner password only (opens without one)
  damaged.pdf      chart.pdf cut in the middle of its content stream, without its tables
Needs python3 and, for the encrypted files, qpdf (apt-get install qpdf)."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

CHART = b"""0 0 0 RG 2 w 10 10 268 124 re S
1 0 0 rg 20 20 40 30 re f
0 0 0 rg 100 20 40 30 re f
0 0 0 RG 1 w 160 20 m 260 120 l S
BT /F1 18 Tf 20 100 Td (Velquor) Tj ET
"""


def pdf(pages):
    """pages: list of (width, height, rotate, content bytes)."""
    objects = []
    kids = []
    font = 3 + 2 * len(pages)
    for i, (w, h, rotate, content) in enumerate(pages):
        page_no = 3 + 2 * i
        kids.append(f"{page_no} 0 R")
        extra = f" /Rotate {rotate}" if rotate else ""
        objects.append((page_no, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}]{extra} "
                                 f"/Resources << /Font << /F1 {font} 0 R >> >> /Contents {page_no + 1} 0 R >>".encode()))
        objects.append((page_no + 1, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"))
    objects.append((font, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"))
    objects.insert(0, (2, f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(pages)} >>".encode()))
    objects.insert(0, (1, b"<< /Type /Catalog /Pages 2 0 R >>"))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number, body in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    count = len(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for number in range(1, count):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    return bytes(out)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


chart = pdf([(288, 144, 0, CHART)])
write("chart.pdf", chart)
write("two_pages.pdf", pdf([(288, 144, 0, CHART), (200, 100, 90, b"0 0 1 rg 0 0 100 100 re f\n")]))
write("huge_page.pdf", pdf([(14400, 14400, 0, b"0 0 0 rg 0 0 7200 7200 re f\n")]))
cut = chart.index(b"(Velquor)")
write("damaged.pdf", chart[:cut])
subprocess.run(["qpdf", "--encrypt", "secret", "owner", "256", "--", os.path.join(HERE, "chart.pdf"),
                os.path.join(HERE, "locked.pdf")], check=True)
subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--", os.path.join(HERE, "chart.pdf"),
                os.path.join(HERE, "open_encrypted.pdf")], check=True)
