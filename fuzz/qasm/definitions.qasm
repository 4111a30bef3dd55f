OPENQASM 2.0;
include "qelib1.inc";
gate oracle a,b,t { ccx a,b,t; cz a,b; }
opaque mystery(a) q;
gate layer(theta) a,b { rzz(theta) a,b; rx(theta/2) a; ry(-theta) b; }
gate ansatz(theta, phi) a,b,c {
  layer(theta) a,b;
  layer(phi) b,c;
  u3(theta, phi, pi) c;
}
qreg q[3];
qreg anc[1];
creg c[3];
creg flag[1];
h q;
ansatz(0.1, 0.2) q[0],q[1],q[2];
ansatz(0.1, 0.2) q[2],q[1],q[0];
ansatz(0.3, 0.2) q[0],q[1],q[2];
oracle q[0],q[1],anc[0];
mystery(1.5) anc[0];
measure anc[0] -> flag[0];
if (flag == 1) x q[0];
reset anc[0];
measure q -> c;
