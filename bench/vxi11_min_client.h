// SPDX-License-Identifier: MIT
/* The yardstick for the VXI-11 benchmark: the least a C program on plain
 * blocking sockets does to fetch a trace over VXI-11, written from ONC RPC
 * (record marking, the call and reply headers) and the core channel of
 * VXI-11 with hand-coded XDR.  One send per call, one device_read for the
 * whole reply, the block's values straight into the caller's doubles; no
 * time-outs, no checks beyond what keeps it in step with a well-behaved
 * instrument (one fragment per record, as the emulator sends). */
#ifndef ZEMRO_BENCH_VXI11_MIN_CLIENT_H
#define ZEMRO_BENCH_VXI11_MIN_CLIENT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

struct VxMin {
    int fd;
    uint32_t xid;
    uint32_t lid;
};

static inline int vxConnect(const char *address, unsigned short port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address, &a.sin_addr) != 1 || connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

static inline int vxRecvAll(int fd, void *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = recv(fd, (char *)buf + got, n - got, 0);
        if (r <= 0) return -1;
        got += (size_t)r;
    }
    return 0;
}

static inline uint32_t vxWord(const unsigned char *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static inline void vxPut(unsigned char **p, uint32_t v)
{
    uint32_t be = htonl(v);
    memcpy(*p, &be, 4);
    *p += 4;
}

/* One call: record mark, header, `args` (whole XDR words), then `data` as
 * an XDR opaque's bytes and padding (its length word ends `args`). */
static inline int vxCall(struct VxMin *c, uint32_t prog, uint32_t proc, const uint32_t *args, int nargs,
                         const void *data, size_t dataLen)
{
    static const char pad[4] = {0, 0, 0, 0};
    unsigned char head[4 + 40 + 4 * 8];
    unsigned char *p = head + 4;
    vxPut(&p, ++c->xid);
    vxPut(&p, 0); /* CALL */
    vxPut(&p, 2); /* RPC version */
    vxPut(&p, prog);
    vxPut(&p, prog == 100000 ? 2 : 1);
    vxPut(&p, proc);
    vxPut(&p, 0), vxPut(&p, 0); /* AUTH_NONE credential */
    vxPut(&p, 0), vxPut(&p, 0); /* AUTH_NONE verifier */
    for (int i = 0; i < nargs; ++i) vxPut(&p, args[i]);
    size_t padding = (4 - dataLen % 4) % 4;
    size_t body = (size_t)(p - head) - 4 + dataLen + padding;
    unsigned char *m = head;
    vxPut(&m, 0x80000000u | (uint32_t)body);
    struct iovec iov[3] = {{head, (size_t)(p - head)}, {(void *)data, dataLen}, {(void *)pad, padding}};
    struct msghdr msg;
    memset(&msg, 0, sizeof msg);
    msg.msg_iov = iov;
    msg.msg_iovlen = 3;
    size_t left = iov[0].iov_len + dataLen + padding;
    while (left > 0) {
        ssize_t n = sendmsg(c->fd, &msg, MSG_NOSIGNAL);
        if (n <= 0) return -1;
        left -= (size_t)n;
        while (msg.msg_iovlen > 0 && (size_t)n >= msg.msg_iov->iov_len) {
            n -= (ssize_t)msg.msg_iov->iov_len;
            ++msg.msg_iov;
            --msg.msg_iovlen;
        }
        if (msg.msg_iovlen > 0) {
            msg.msg_iov->iov_base = (char *)msg.msg_iov->iov_base + n;
            msg.msg_iov->iov_len -= (size_t)n;
        }
    }
    return 0;
}

/* The reply's mark and accepted header; `left` is what follows of its record. */
static inline int vxReplyHead(struct VxMin *c, size_t *left)
{
    unsigned char h[28];
    if (vxRecvAll(c->fd, h, sizeof h) != 0) return -1;
    if (vxWord(h + 4) != c->xid || vxWord(h + 8) != 1 || vxWord(h + 12) != 0 || vxWord(h + 20) != 0 ||
        vxWord(h + 24) != 0)
        return -1;
    *left = (vxWord(h) & 0x7FFFFFFFu) - 24;
    return 0;
}

/* A reply of a few words, taken whole. */
static inline int vxSmallReply(struct VxMin *c, uint32_t *words, size_t count)
{
    size_t left = 0;
    unsigned char b[64];
    if (vxReplyHead(c, &left) != 0 || left > sizeof b || left < 4 * count || vxRecvAll(c->fd, b, left) != 0)
        return -1;
    for (size_t i = 0; i < count; ++i) words[i] = vxWord(b + 4 * i);
    return 0;
}

/* Portmapper GETPORT for the core channel, then create_link to "inst0". */
static inline int vxOpen(struct VxMin *c, const char *address)
{
    c->xid = 0x10000;
    c->fd = vxConnect(address, 111);
    if (c->fd < 0) return -1;
    uint32_t q[4] = {0x0607AF, 1, 6 /* TCP */, 0}, port = 0;
    int st = vxCall(c, 100000, 3, q, 4, NULL, 0) == 0 ? vxSmallReply(c, &port, 1) : -1;
    close(c->fd);
    if (st != 0 || port == 0) return -1;
    c->fd = vxConnect(address, (unsigned short)port);
    if (c->fd < 0) return -1;
    uint32_t link[4] = {1 /* clientId */, 0 /* lockDevice */, 0 /* lock_timeout */, 5 /* "inst0" */};
    uint32_t resp[4];
    if (vxCall(c, 0x0607AF, 10, link, 4, "inst0", 5) != 0 || vxSmallReply(c, resp, 4) != 0 || resp[0] != 0)
        return -1;
    c->lid = resp[1];
    return 0;
}

static inline int vxWrite(struct VxMin *c, const char *text)
{
    size_t n = strlen(text);
    uint32_t args[5] = {c->lid, 10000 /* io_timeout */, 10000 /* lock_timeout */, 8 /* END */, (uint32_t)n};
    uint32_t resp[2];
    if (vxCall(c, 0x0607AF, 11, args, 5, text, n) != 0 || vxSmallReply(c, resp, 2) != 0) return -1;
    return resp[0] == 0 && resp[1] == n ? 0 : -1;
}

/* ":TRAC?" in one device_read: the block's values into `values`
 * (`capacity` doubles); returns how many came, or -1. */
static inline long vxFetchTrace(struct VxMin *c, const char *trace, double *values, size_t capacity)
{
    char command[64];
    snprintf(command, sizeof command, ":TRAC? %s\n", trace);
    if (vxWrite(c, "FORM:TRAC REAL,64\n") != 0 || vxWrite(c, command) != 0) return -1;
    uint32_t args[6] = {c->lid, 0x7FFFFFFF /* requestSize */, 10000, 10000, 0 /* flags */, 0 /* termChar */};
    size_t left = 0;
    unsigned char h[12 + 11];
    if (vxCall(c, 0x0607AF, 12, args, 6, NULL, 0) != 0 || vxReplyHead(c, &left) != 0 || vxRecvAll(c->fd, h, 14) != 0)
        return -1;
    if (vxWord(h) != 0 || h[12] != '#' || h[13] < '1' || h[13] > '9') return -1;
    const size_t digits = (size_t)(h[13] - '0');
    if (vxRecvAll(c->fd, h + 14, digits) != 0) return -1;
    size_t bytes = 0;
    for (size_t i = 0; i < digits; ++i) bytes = bytes * 10 + (size_t)(h[14 + i] - '0');
    if (bytes / 8 > capacity || vxRecvAll(c->fd, values, bytes) != 0) return -1;
    left -= 14 + digits + bytes;
    unsigned char tail[64];
    while (left > 0) {
        size_t k = left < sizeof tail ? left : sizeof tail;
        if (vxRecvAll(c->fd, tail, k) != 0) return -1;
        left -= k;
    }
    return (long)(bytes / 8);
}

#endif
