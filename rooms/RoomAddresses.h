#pragma once

#include <QImage>
#include <QList>
#include <QUrl>

// The addresses a room can open: one per address of this computer on a network that is up (IPv4 first,
// then global IPv6; no loopback or link-local ones). Empty when the computer is on no network.
QList<QUrl> roomAddresses(quint16 port);

// `text` as a QR code (error correction M), black modules of `moduleSize` pixels on white with the standard
// four-module quiet zone; a null image when it cannot be encoded.
QImage qrCode(const QString& text, int moduleSize);
