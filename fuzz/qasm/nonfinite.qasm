OPENQASM 2.0;
include "qelib1.inc";
qreg q[2];
gate g(t) a { rz(1/t) a; u3(ln(t),sqrt(t-1),exp(t)^2) a; }
g(0) q[0];
rx(0/0) q[1];
u1(1e308*10) q[1];
