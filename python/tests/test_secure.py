# SPDX-License-Identifier: MIT
"""open() over HiSLIP with TLS: the options reach the connection, Session.security says
what was negotiated, and a certificate the options do not trust is refused with its
reason.  The certificates are made here, throw-away, with OpenSSL through cryptography."""
import datetime

import pytest

import zemro

x509 = pytest.importorskip("cryptography.x509")
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import ec  # noqa: E402
from cryptography.x509.oid import NameOID  # noqa: E402
import ipaddress  # noqa: E402


def _certificate(tmp_path):
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "zemro python test")])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=7))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), True)
            .sign(key, hashes.SHA256()))
    cert_file, key_file = tmp_path / "cert.pem", tmp_path / "key.pem"
    cert_file.write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    key_file.write_bytes(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    return cert_file, key_file, cert.fingerprint(hashes.SHA256()).hex()


def test_open_encrypts_as_told_and_refuses_an_untrusted_instrument(tmp_path):
    cert_file, key_file, fingerprint = _certificate(tmp_path)
    with zemro.Emulator(protocol="hislip", tls_cert=cert_file, tls_key=key_file) as sim:
        for kind, options in (("CA file", {"tls_ca_file": str(cert_file)}), ("pin", {"tls_pin": fingerprint})):
            with zemro.open(sim.resource, encrypt=True, **options) as sa:
                security = sa.security
                assert security["encrypted"], kind
                assert security["version"] == "TLSv1.3"
                assert "GCM" in security["cipher"]
                assert "CN=zemro python test" in security["peer_subject"]
                assert sa.query("*IDN?").startswith("ZOLVEK,ZK9020")
        with zemro.open(sim.resource, encrypt=False) as sa:
            assert sa.security == {"encrypted": False, "version": "", "cipher": "", "peer_subject": ""}
        with pytest.raises(zemro.Error, match="certificate not trusted"):
            zemro.open(sim.resource)  # the system's store knows no such CA
        with pytest.raises(zemro.Error, match="TlsPin"):
            zemro.open(sim.resource, tls_pin="abc")
        with pytest.raises(ValueError):
            zemro.open(sim.resource, tls_ca_file="a,b.pem")
